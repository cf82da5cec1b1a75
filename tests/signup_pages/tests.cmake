# The sign-up screens: the phone-number helpers and their module, and the pages driven offscreen through the
# real router and UserModel against the fake service.
mirrow_test(signup_pages_tests LABEL unit
  SOURCES signup_pages/phone_helpers_test.cpp signup_pages/phone_numbering_test.cpp
          signup_pages/code_page_state_test.cpp
  LIBS test-support)

# Compiled apart from the other areas: its RefusalCase has the name of the home cards test's own.
mirrow_test(signup_pages_ui_tests LABEL ui OWN_OBJECTS
  SOURCES signup_pages/code_page_ui_test.cpp signup_pages/phone_input_ui_test.cpp
  LIBS test-support fake-service-lib)
target_compile_definitions(signup_pages_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
# The register page: its state and countdown without widgets.
mirrow_test(register_page_tests LABEL unit
  SOURCES signup_pages/register_page_state_test.cpp
  LIBS test-support)

# The register page in the real root view against the fake service, in both skins.
# Compiled apart from the other areas: its fixture's SkinRun and its RefusalCase have the names of the code
# page's own.
mirrow_test(register_page_ui_tests LABEL ui OWN_OBJECTS
  SOURCES signup_pages/register_page_ui_test.cpp signup_pages/register_page_request_ui_test.cpp
  LIBS test-support fake-service-lib)
target_compile_definitions(register_page_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
