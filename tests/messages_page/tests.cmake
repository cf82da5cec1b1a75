# The in-app message pages: plain texts and dates, and the list and detail pages through the real router.
mirrow_test(messages_page_tests LABEL unit
  SOURCES messages_page/message_text_test.cpp
  LIBS test-support)

mirrow_test(messages_page_ui_tests LABEL ui
  SOURCES messages_page/messages_page_ui_test.cpp
  LIBS test-support fake-service-lib)
target_compile_definitions(messages_page_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
