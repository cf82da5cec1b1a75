# Credential rules, the account requests and the account actions of the user model against the fake service.
mirrow_test(auth_tests LABEL unit
  SOURCES auth/credential_rules_test.cpp
  LIBS test-support)

mirrow_test(auth_integration_tests LABEL integration
  SOURCES auth/account_refusals_test.cpp auth/account_flows_test.cpp
  LIBS test-support fake-service-lib)
