# The splash road, host reacquisition, device registration, the menus and the shell's pages.
mirrow_test(splash_tests LABEL unit
  SOURCES splash/menus_test.cpp splash/splash_logic_test.cpp
  LIBS test-support)

mirrow_test(splash_ui_tests LABEL ui
  SOURCES splash/splash_flow_test.cpp splash/splash_keyboard_test.cpp
  LIBS test-support fake-service-lib)
