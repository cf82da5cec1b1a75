mirrow_test(public_ip_tests LABEL integration
  SOURCES nodes/stun_message_test.cpp nodes/stun_client_test.cpp nodes/public_ip_pipeline_test.cpp
  LIBS test-support fake-service-lib)

mirrow_test(nodes_store_tests LABEL integration
  SOURCES nodes/node_model_test.cpp nodes/nodes_store_test.cpp
  LIBS test-support fake-service-lib)

mirrow_test(node_test_tests LABEL integration
  SOURCES nodes/http_reply_reader_test.cpp nodes/node_test_test.cpp nodes/region_test_test.cpp nodes/demo_nodes_test.cpp
  LIBS test-support fake-service-lib)
