target_sources(App PRIVATE
  vpn/engine_vpn_channel.cpp
  vpn/tray_controller.cpp
  vpn/vpn_channel_error.cpp
  vpn/vpn_controller.cpp
  vpn/vpn_host_calls.cpp
  vpn/vpn_internet_probe.cpp
)

# The node and region areas list their own sources.
foreach(area public_ip nodes node_test region_test)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/vpn/${area}/sources.cmake)
    include(vpn/${area}/sources.cmake)
  endif()
endforeach()
