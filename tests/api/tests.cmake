mirrow_test(api_tests LABEL unit
  SOURCES api/wire_format_test.cpp api/reply_envelope_test.cpp api/freshness_marks_test.cpp api/zpq_codec_test.cpp
  LIBS test-support fake-service-lib)

# Compiled apart from the other areas: its fixture's qs() has the name of the hosts fixture's own.
mirrow_test(api_integration_tests LABEL integration OWN_OBJECTS
  SOURCES api/pipeline_http_test.cpp api/pipeline_zpq_test.cpp api/pipeline_tls_test.cpp api/hostile_server_test.cpp api/picture_download_test.cpp
  LIBS test-support fake-service-lib)

# In a process of its own: the roots a process has read stay read.
mirrow_test(tls_roots_tests LABEL integration OWN_EXECUTABLE
  SOURCES api/tls_roots_test.cpp
  LIBS test-support fake-service-lib)
