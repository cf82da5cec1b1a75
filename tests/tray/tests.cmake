# The tray, the desktop hooks and the in-app update.
mirrow_test(tray_tests LABEL ui
  SOURCES tray/tray_controller_test.cpp tray/update_check_test.cpp tray/update_download_test.cpp
          ../host/update/update_package.cpp
  LIBS test-support fake-service-lib OpenSSL::Crypto)
target_compile_definitions(tray_tests PRIVATE MIRROW_BUNDLE_DIR="${MIRROW_BUNDLE_DIR}")
