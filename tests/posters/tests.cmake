# The posters: their key chain, colours and QR code, capturing and saving them, and the two poster pages in
# the real root view against the fake service.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)

mirrow_test(poster_tests LABEL unit
  SOURCES posters/poster_values_test.cpp posters/poster_image_test.cpp
  LIBS test-support PkgConfig::ZBAR)

mirrow_test(poster_pages_ui_tests LABEL ui
  SOURCES posters/gift_card_poster_page_ui_test.cpp posters/share_poster_page_ui_test.cpp
  LIBS test-support fake-service-lib PkgConfig::ZBAR)
target_compile_definitions(poster_pages_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
