# The account pages: the resend countdown and the remembered sign-in name; the account menu, and the
# management page with its e-mail, phone and password sections, driven offscreen through the real router
# against the fake service.
mirrow_test(account_manage_tests LABEL unit
  SOURCES account_manage/account_logic_test.cpp
  LIBS test-support)

# Compiled apart from the other areas: its kSwitchOn has the name of the account pages test's own.
mirrow_test(account_manage_ui_tests LABEL ui OWN_OBJECTS
  SOURCES account_manage/account_manage_ui_test.cpp account_manage/account_menu_ui_test.cpp
          account_manage/contact_sections_ui_test.cpp
  LIBS test-support fake-service-lib)
target_compile_definitions(account_manage_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
