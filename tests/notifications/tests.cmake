# Local notifications: the configured rules, the scheduling pass, the stored entries and taps.
mirrow_test(notifications_tests LABEL unit
  SOURCES notifications/notification_rules_test.cpp
  LIBS test-support)

# The dialog that says notifications are off.
mirrow_test(notifications_ui_tests LABEL ui
  SOURCES notifications/permission_dialog_ui_test.cpp
  LIBS test-support)

# The host's notifications and the app's tap handling in one process, on a session bus of the test's own.
mirrow_test(notifications_bus_tests LABEL integration OWN_EXECUTABLE
  SOURCES notifications/notification_bus_test.cpp support/fake_notification_server.h support/engine_test_main.cpp
  LIBS MirrowHost AppWithEngine fake-service-lib GTest::gtest Qt6::Test Qt6::DBus)
target_include_directories(notifications_bus_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# As in the program: the app library binds to this executable's engine, so both share one registry.
set_target_properties(notifications_bus_tests PROPERTIES ENABLE_EXPORTS ON)
