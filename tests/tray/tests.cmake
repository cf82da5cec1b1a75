# The tray, the desktop hooks and the in-app update.
mirrow_test(tray_tests LABEL ui
  SOURCES tray/tray_controller_test.cpp tray/update_check_test.cpp tray/update_download_test.cpp
          ../host/update/update_package.cpp
  LIBS test-support fake-service-lib OpenSSL::Crypto)
target_compile_definitions(tray_tests PRIVATE MIRROW_BUNDLE_DIR="${MIRROW_BUNDLE_DIR}")

# The driver library's stand-in, with the driver's own file name.
add_library(test-app-op SHARED tray/app_op_stub.cpp)
set_target_properties(test-app-op PROPERTIES PREFIX "" OUTPUT_NAME "app-op" SUFFIX ".dll"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/app-op)
mirrow_test(driver_uninstall_tests LABEL unit
  SOURCES tray/driver_uninstall_test.cpp support/engine_test_main.cpp
  LIBS MirrowEngine GTest::gtest Qt6::Widgets)
target_compile_definitions(driver_uninstall_tests PRIVATE MIRROW_APP_OP_STUB="$<TARGET_FILE:test-app-op>")
add_dependencies(driver_uninstall_tests test-app-op)
