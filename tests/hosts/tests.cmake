mirrow_test(hosts_tests LABEL integration
  SOURCES hosts/host_registry_test.cpp hosts/host_discovery_test.cpp hosts/catalogue_endpoints_test.cpp
  hosts/probe_window_test.cpp
  LIBS test-support fake-service-lib)
