# The sign-in screens: the shared password and e-mail fields, and the login, device unbind and user-name
# recovery pages driven offscreen through the real router and UserModel against the fake service.
mirrow_test(signin_fields_tests LABEL ui
  SOURCES signin_page/signin_fields_test.cpp
  LIBS test-support)
target_include_directories(signin_fields_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(signin_fields_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

mirrow_test(signin_page_ui_tests LABEL ui
  SOURCES signin_page/login_page_ui_test.cpp signin_page/unbind_page_ui_test.cpp
    signin_page/region_after_signin_test.cpp
  LIBS test-support fake-service-lib)
target_include_directories(signin_page_ui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(signin_page_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
