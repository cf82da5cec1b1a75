# That the tests run with only loopback (cmake/TestSuites.cmake runs each through scripts/loopback-only.sh).
mirrow_test(loopback_only_tests LABEL unit
  SOURCES loopback/loopback_only_test.cpp
  LIBS GTest::gtest GTest::gtest_main Qt6::Core)
