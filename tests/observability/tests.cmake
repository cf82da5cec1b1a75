# Translations, analytics, logs, log shipping and the configuration's rule functions.
mirrow_test(observability_tests LABEL unit
  SOURCES observability/version_rules_test.cpp observability/placeholders_test.cpp
          observability/locale_model_test.cpp observability/analytics_service_test.cpp
          observability/app_log_test.cpp
  LIBS test-support)
# The translation test reads the app's code for the keys it asks for.
target_compile_definitions(observability_tests PRIVATE MIRROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

mirrow_test(log_shipping_tests LABEL integration
  SOURCES observability/log_shipping_test.cpp
  LIBS test-support)

mirrow_test(observability_host_tests LABEL unit
  SOURCES observability/analytics_plugin_test.cpp support/engine_test_main.cpp
  LIBS MirrowHost GTest::gtest QCoro6::Core)
