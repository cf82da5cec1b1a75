# The home screen: its rules, and the real screen driven against the fake service and a simulated host.
mirrow_test(home_tests LABEL unit
  SOURCES home/home_logic_test.cpp
  LIBS test-support)

mirrow_test(home_ui_tests LABEL ui
  SOURCES home/home_screen_test.cpp home/home_app_bar_test.cpp
  LIBS test-support fake-service-lib)
target_include_directories(home_ui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(home_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
