target_sources(App PRIVATE
  vpn/connect/hive_node.cpp
  vpn/connect/network_repair.cpp
  vpn/connect/status_refresh.cpp
  vpn/connect/tunnel_switch.cpp
  vpn/engine_vpn_channel.cpp
  vpn/host_backend.cpp
  vpn/host_channel.cpp
  vpn/routing/routing_settings.cpp
  vpn/routing/split_rules.cpp
  vpn/routing/stored_split_rules.cpp
  vpn/tray_controller.cpp
  vpn/tunnel_status.cpp
  vpn/context_tunnel.cpp
  vpn/verify/internet_test_config.cpp
  vpn/verify/probe_records.cpp
  vpn/verify/tunnel_verification.cpp
  vpn/vpn_channel_error.cpp
  vpn/vpn_controller.cpp
  vpn/vpn_host_calls.cpp
  vpn/vpn_presenter.cpp
  vpn/vpn_settings.cpp
  vpn/vpn_wiring.cpp
)

# The node and region areas list their own sources.
foreach(area public_ip nodes node_test region_test)
  include(vpn/${area}/sources.cmake)
endforeach()

target_sources(App PRIVATE
  vpn/update/update_check.cpp
  vpn/update/update_download.cpp
)
