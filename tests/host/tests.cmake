# The host's shell: the platform plug-ins and the application delegate, in one process.
mirrow_test(host_shell_tests LABEL integration
  SOURCES host/platform_plugins_test.cpp host/app_delegate_test.cpp host/main_window_test.cpp host/tray_bus_test.cpp
          support/status_notifier_watcher.h
          support/engine_test_main.cpp
  LIBS MirrowHost GTest::gtest Qt6::Test)
target_include_directories(host_shell_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# The process tests of host_tests start the fake helper beside the program.
add_dependencies(host_tests fake-helper)

# The host's own Unix-domain socket client, against sockets the test listens on.
mirrow_test(unix_stream_socket_tests LABEL unit
  SOURCES host/unix_stream_socket_test.cpp support/engine_test_main.cpp
  LIBS MirrowHost GTest::gtest)

# The host's own link socket: its place and listener, the interface list and its change notices.
mirrow_test(host_platform_tests LABEL unit
  SOURCES host/unix_listen_socket_test.cpp host/network_interfaces_test.cpp host/link_socket_path_test.cpp
          support/engine_test_main.cpp
  LIBS MirrowHost GTest::gtest Qt6::Test)
