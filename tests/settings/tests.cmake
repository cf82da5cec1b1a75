# The settings area's pages: languages, country, contact and FAQ.
mirrow_test(settings_pages_ui_tests LABEL ui
  SOURCES settings/settings_pages_ui_test.cpp settings/country_lookup_test.cpp
  LIBS test-support fake-service-lib)
target_compile_definitions(settings_pages_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

mirrow_test(settings_unit_tests LABEL unit
  SOURCES settings/faq_matching_test.cpp
  LIBS test-support)
