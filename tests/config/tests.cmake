# The remote configuration: reading its values, applying it, its refresh and schedule, the channel reset.
mirrow_test(config_tests LABEL unit
  SOURCES config/config_values_test.cpp config/apply_config_test.cpp config/channel_reset_test.cpp
  LIBS test-support)

mirrow_test(config_service_tests LABEL integration
  SOURCES config/config_refresh_test.cpp
  LIBS test-support fake-service-lib)
