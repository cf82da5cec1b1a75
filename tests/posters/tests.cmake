# The posters: their key chain, colours and QR code, capturing and saving them, and the two poster pages in
# the real root view against the fake service.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)

mirrow_test(poster_tests LABEL unit
  SOURCES posters/poster_values_test.cpp posters/poster_image_test.cpp
  LIBS test-support PkgConfig::ZBAR)
