# The staff's network checks: the DNS speed test and the local port check.
target_sources(App PRIVATE
  ui/network_checks/dns_query.cpp
  ui/network_checks/dns_speed_test_panel.cpp
  ui/network_checks/port_check_button.cpp
)
