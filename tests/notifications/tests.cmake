# Local notifications: the configured rules, the scheduling pass, the stored entries and taps.
mirrow_test(notifications_tests LABEL unit
  SOURCES notifications/notification_rules_test.cpp
  LIBS test-support)

# The dialog that says notifications are off.
mirrow_test(notifications_ui_tests LABEL ui
  SOURCES notifications/permission_dialog_ui_test.cpp
  LIBS test-support)
