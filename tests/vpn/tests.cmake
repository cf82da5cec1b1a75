mirrow_test(vpn_channel_tests LABEL unit
  SOURCES vpn/channel_contract_test.cpp vpn/answered_mark_test.cpp support/engine_test_main.cpp
  LIBS MirrowEngine GTest::gtest Qt6::Widgets)

mirrow_test(vpn_controller_tests LABEL unit
  SOURCES vpn/vpn_controller_test.cpp vpn/vpn_controller_state_test.cpp vpn/vpn_controller_locks_test.cpp vpn/vpn_controller_fixture.cpp
          vpn/context_tunnel_test.cpp
          vpn/probe_records_test.cpp
  LIBS test-support)

mirrow_test(vpn_connect_tests LABEL unit
  SOURCES vpn/split_rules_test.cpp vpn/routing_modes_test.cpp vpn/tunnel_switch_test.cpp vpn/vpn_controller_fixture.cpp
  LIBS test-support)

mirrow_test(vpn_verify_tests LABEL integration
  SOURCES vpn/tunnel_verification_test.cpp vpn/network_repair_test.cpp vpn/vpn_controller_fixture.cpp
  LIBS test-support fake-service-lib)
