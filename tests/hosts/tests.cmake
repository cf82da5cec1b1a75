# Compiled apart from the other areas: its fixture's qs() and its Call have the names of other areas' own.
mirrow_test(hosts_tests LABEL integration OWN_OBJECTS
  SOURCES hosts/host_registry_test.cpp hosts/host_discovery_test.cpp hosts/catalogue_endpoints_test.cpp
  hosts/probe_window_test.cpp
  LIBS test-support fake-service-lib)
