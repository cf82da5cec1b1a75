# The host's own plug-ins: the VPN channel over its two tunnel back-ends, and the update channel.
target_sources(MirrowHost PRIVATE
  vpn/vpn_plugin.cpp
  vpn/vpn_handlers.cpp
  vpn/vpn_tunnel_handlers.cpp
  vpn/vpn_helper_handlers.cpp
  vpn/vpn_plugins.cpp
  update/update_package.cpp
  update/in_app_update.cpp
)
