# The privileged helper: wire form, connection stand-in, installation, client and the fake helper program.
mirrow_test(helper_tests LABEL integration
  SOURCES
    helper/helper_fixture.cpp
    helper/helper_wire_test.cpp
    helper/xpc_connection_test.cpp
    helper/helper_installer_test.cpp
    helper/install_script_test.cpp
    helper/helper_readiness_test.cpp
    helper/helper_reconnect_test.cpp
    helper/helper_install_flow_test.cpp
    helper/fake_helper_process_test.cpp
    helper/user_notification_test.cpp
    support/fake_notification_server.h
    support/engine_test_main.cpp
  LIBS MirrowHost fake-helper-lib GTest::gtest Qt6::DBus)
target_include_directories(helper_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/helper)
target_compile_definitions(helper_tests PRIVATE
  MIRROW_BUNDLE_DIR="${MIRROW_BUNDLE_DIR}"
  MIRROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  MIRROW_TOOLS_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
  MIRROW_HELPER_BUILD="${MIRROW_HELPER_BUILD}")
add_dependencies(helper_tests fake-helper)
