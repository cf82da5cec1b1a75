# The packet-tunnel back-end against tools/fake-tunnel over its real socket.
mirrow_test(tunnel_tests LABEL integration
  SOURCES tunnel/fake_tunnel_process.cpp tunnel/tunnel_provider_test.cpp tunnel/vpn_manager_test.cpp
          tunnel/vpn_manager_messages_test.cpp support/engine_test_main.cpp
  LIBS MirrowHost GTest::gtest)
target_include_directories(tunnel_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(tunnel_tests PRIVATE MIRROW_FAKE_TUNNEL="$<TARGET_FILE:fake-tunnel>")
add_dependencies(tunnel_tests fake-tunnel)
