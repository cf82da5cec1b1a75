mirrow_test(vpn_channel_tests LABEL unit
  SOURCES vpn/channel_contract_test.cpp vpn/answered_mark_test.cpp support/engine_test_main.cpp
  LIBS MirrowEngine GTest::gtest Qt6::Widgets)

mirrow_test(vpn_controller_tests LABEL unit
  SOURCES vpn/vpn_controller_test.cpp vpn/vpn_controller_state_test.cpp vpn/vpn_controller_locks_test.cpp vpn/vpn_controller_fixture.cpp
  LIBS test-support)
