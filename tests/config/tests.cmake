# The remote configuration: reading its values, applying it, its refresh and schedule, the channel reset.
mirrow_test(config_tests LABEL unit
  SOURCES config/config_values_test.cpp config/apply_config_test.cpp config/channel_reset_test.cpp
  LIBS test-support)

mirrow_test(config_service_tests LABEL integration
  SOURCES config/config_refresh_test.cpp
  LIBS test-support fake-service-lib)

# "nextConfig" in the preferences file the program keeps, over a returning start's configuration step.
mirrow_test(config_file_tests LABEL integration OWN_EXECUTABLE
  SOURCES config/next_config_file_test.cpp
  LIBS test-support fake-service-lib MirrowHost)
# As in the program: the app library binds to this executable's engine, so both share one registry.
set_target_properties(config_file_tests PROPERTIES ENABLE_EXPORTS ON)
