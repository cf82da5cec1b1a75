# The packet-tunnel back-end: the stand-in for the system's tunnel-provider interface and the tunnel manager.
target_sources(MirrowHost PRIVATE
  platform/tunnel_provider.cpp
  platform/tunnel_provider_extension.cpp
  platform/tunnel_provider_hub.cpp
  platform/tunnel_provider_link.cpp
  platform/tunnel_provider_store.cpp
  platform/tunnel_provider_system.cpp
  platform/tunnel_provider_wire.cpp
  platform/tunnel_provider_link.h
  tunnel/provider_messages.cpp
  tunnel/vpn_manager.cpp
  tunnel/vpn_manager_messages.cpp
)
