target_sources(App PRIVATE
  vpn/engine_vpn_channel.cpp
  vpn/tray_controller.cpp
  vpn/vpn_controller.cpp
)
