target_sources(App PRIVATE
  vpn/engine_vpn_channel.cpp
  vpn/tray_controller.cpp
  vpn/vpn_account_hooks.cpp
  vpn/vpn_channel_error.cpp
  vpn/vpn_controller.cpp
  vpn/vpn_host_calls.cpp
  vpn/vpn_internet_probe.cpp
)
target_sources(App PRIVATE
  vpn/update/update_check.cpp
  vpn/update/update_dialogs.cpp
  vpn/update/update_download.cpp
)
