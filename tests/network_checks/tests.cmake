# The staff's network checks against fake resolvers and listeners on 127.0.0.1, and the backup address
# panel in the root view, its QR code read back by a scanner.
if(NOT TARGET PkgConfig::ZBAR)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
endif()

mirrow_test(network_checks_tests LABEL integration
  SOURCES network_checks/dns_speed_test_test.cpp network_checks/port_check_test.cpp
  LIBS test-support)

mirrow_test(network_checks_ui_tests LABEL ui
  SOURCES network_checks/network_checks_ui_test.cpp network_checks/backup_domain_panel_ui_test.cpp
  LIBS test-support fake-service-lib PkgConfig::ZBAR)
