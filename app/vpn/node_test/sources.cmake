target_sources(App PRIVATE
  vpn/node_test/http_reply_reader.cpp
  vpn/node_test/node_exchange.cpp
  vpn/node_test/node_exchange_worker.cpp
  vpn/node_test/node_test.cpp
  vpn/node_test/node_test_request.cpp
)
