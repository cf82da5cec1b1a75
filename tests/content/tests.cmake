# Web contents, placements, in-app messages and the background job.
# Compiled apart from the other areas: its rowName helper has the name of the session fixture's own.
mirrow_test(content_tests LABEL unit OWN_OBJECTS
  SOURCES content/content_rules_test.cpp
  LIBS test-support)

mirrow_test(content_integration_tests LABEL integration
  SOURCES content/content_flows_test.cpp
  LIBS test-support fake-service-lib)
