# The plan and account cards on a clock of the tests' own, and the account page, the plans page and the home
# screen's cards driven offscreen through the real root view against the fake service.
mirrow_test(plan_cards_tests LABEL unit
  SOURCES plans/plan_cards_test.cpp plans/upgrade_rules_test.cpp
  LIBS test-support fake-service-lib)

mirrow_test(plans_ui_tests LABEL ui
  SOURCES plans/account_pages_test.cpp plans/home_cards_test.cpp plans/plan_upgrade_test.cpp
  LIBS test-support fake-service-lib)
target_compile_definitions(plans_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
