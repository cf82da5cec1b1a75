# The host's shell: the platform plug-ins and the application delegate, in one process.
mirrow_test(host_shell_tests LABEL integration
  SOURCES host/platform_plugins_test.cpp host/app_delegate_test.cpp host/main_window_test.cpp
          support/engine_test_main.cpp
  LIBS MirrowHost GTest::gtest Qt6::Test)
target_include_directories(host_shell_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# The process tests of host_tests start the fake helper beside the program.
add_dependencies(host_tests fake-helper)
