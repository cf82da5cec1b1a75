# The settings page, the routing mode page and the split-rules editor: the rule list's operations, and the
# pages through the real router over a controller on a simulated host.
# Compiled apart from the other areas: its rule() helper has the name of the notification rules' own.
mirrow_test(settings_page_tests LABEL unit OWN_OBJECTS
  SOURCES settings_page/split_rule_list_test.cpp
  LIBS test-support)

mirrow_test(settings_page_ui_tests LABEL ui
  SOURCES settings_page/settings_pages_ui_test.cpp
  LIBS test-support fake-service-lib)
target_compile_definitions(settings_page_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
