# The host's VPN plug-in and update channel against the fake helper and the fake tunnel extension.
mirrow_test(vpn_plugin_tests LABEL integration
  SOURCES
    helper/helper_fixture.cpp
    tunnel/fake_tunnel_process.cpp
    vpn_plugin/vpn_plugin_dispatch_test.cpp
    vpn_plugin/vpn_plugin_helper_test.cpp
    vpn_plugin/vpn_plugin_tunnel_test.cpp
    vpn_plugin/in_app_update_test.cpp
    support/engine_test_main.cpp
  LIBS MirrowHost fake-helper-lib GTest::gtest Qt6::DBus OpenSSL::Crypto)
target_include_directories(vpn_plugin_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/helper ${CMAKE_CURRENT_SOURCE_DIR}/tunnel)
target_compile_definitions(vpn_plugin_tests PRIVATE
  MIRROW_BUNDLE_DIR="${MIRROW_BUNDLE_DIR}"
  MIRROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  MIRROW_FAKE_TUNNEL="$<TARGET_FILE:fake-tunnel>")
add_dependencies(vpn_plugin_tests fake-tunnel fake-core)
