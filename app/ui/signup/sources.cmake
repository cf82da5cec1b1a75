# The sign-up screens: the phone-number value and input shared by the sign-up and account pages, and the
# code page that asks for the verification code.
target_sources(App PRIVATE
  ui/signup/code_page.cpp
  ui/signup/code_page_requests.cpp
  ui/signup/code_page_state.cpp
  ui/signup/phone_countries.cpp
  ui/signup/phone_country_dialog.cpp
  ui/signup/phone_input.cpp
  ui/signup/phone_library/phone_numbers_loader.cpp
  ui/signup/phone_number_value.cpp
  ui/signup/username_field.cpp
)

# The register page, the second step of sign-up and of the password reset.
target_sources(App PRIVATE
  ui/signup/register_page.cpp
  ui/signup/register_page_captcha.cpp
  ui/signup/register_page_code.cpp
  ui/signup/code_countdown.cpp
  ui/signup/register_page_state.cpp
  ui/signup/register_page_submit.cpp
)

# libphonenumber (with protobuf and abseil) in a module beside libApp.so, loaded the first time a phone
# number is handled: the first frame needs none of it. Debian ships no CMake or pkg-config file for it.
# Everything that links App (the program, the tests) gets the module built beside it.
find_path(PHONENUMBER_INCLUDE_DIR phonenumbers/phonenumberutil.h REQUIRED)
find_library(PHONENUMBER_LIBRARY phonenumber REQUIRED)
add_library(MirrowPhoneNumbers MODULE ui/signup/phone_library/phone_numbers_module.cpp)
target_include_directories(MirrowPhoneNumbers PRIVATE ${PHONENUMBER_INCLUDE_DIR})
target_link_libraries(MirrowPhoneNumbers PRIVATE ${PHONENUMBER_LIBRARY})
# Every symbol it needs is resolved when it is linked, except in the sanitized builds (fuzz, or
# scripts/sanitize.sh's), where the sanitizers' runtime is the loading program's.
target_link_options(MirrowPhoneNumbers PRIVATE -Wl,-O1
  $<$<NOT:$<OR:$<BOOL:${MIRROW_FUZZ}>,$<BOOL:${MIRROW_SANITIZED}>>>:-Wl,--no-undefined>
  ${MIRROW_PACKED_RELOCS})
set_target_properties(MirrowPhoneNumbers PROPERTIES PREFIX "lib" OUTPUT_NAME MirrowPhoneNumbers
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY ${MIRROW_BUNDLE_DIR}/Contents/MacOS)
mirrow_warnings(MirrowPhoneNumbers)
add_dependencies(App MirrowPhoneNumbers)
