# Web contents, placements, in-app messages and the background job.
mirrow_test(content_tests LABEL unit
  SOURCES content/content_rules_test.cpp
  LIBS test-support)

mirrow_test(content_integration_tests LABEL integration
  SOURCES content/content_flows_test.cpp
  LIBS test-support fake-service-lib)
