# The about page, its staff tools and the API host and app identity switch.
mirrow_test(about_ui_tests LABEL ui
  SOURCES about/about_page_ui_test.cpp about/diagnostics_panel_ui_test.cpp about/identity_switch_ui_test.cpp
  LIBS test-support fake-service-lib)
target_compile_definitions(about_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
