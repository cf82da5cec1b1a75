# The account records, models and actions against the fake service.
mirrow_test(account_tests LABEL unit
  SOURCES account/account_records_test.cpp
  LIBS test-support fake-service-lib)

mirrow_test(account_integration_tests LABEL integration
  SOURCES account/account_actions_test.cpp
  LIBS test-support fake-service-lib)

mirrow_test(account_ui_tests LABEL ui
  SOURCES account/account_root_test.cpp account/account_deletion_test.cpp
  LIBS test-support fake-service-lib)
