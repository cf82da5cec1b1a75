# The account records, models and actions against the fake service.
# Compiled apart from the other areas: its rowName helper has the name of the session records' own.
mirrow_test(account_tests LABEL unit OWN_OBJECTS
  SOURCES account/account_records_test.cpp
  LIBS test-support fake-service-lib)

mirrow_test(account_integration_tests LABEL integration
  SOURCES account/account_actions_test.cpp
  LIBS test-support fake-service-lib)

mirrow_test(account_ui_tests LABEL ui
  SOURCES account/account_root_test.cpp account/account_deletion_test.cpp
  LIBS test-support fake-service-lib)
