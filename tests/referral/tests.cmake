# The points pages: what they work out from the records, and the referral, history, agent and
# refer-the-app pages driven offscreen through the real router against the fake service.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)

mirrow_test(referral_tests LABEL unit
  SOURCES referral/referral_values_test.cpp
  LIBS test-support)

mirrow_test(referral_ui_tests LABEL ui
  SOURCES referral/referral_page_ui_test.cpp referral/points_pages_ui_test.cpp referral/share_home_card_ui_test.cpp
  LIBS test-support fake-service-lib PkgConfig::ZBAR)
