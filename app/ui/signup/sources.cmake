# The sign-up screens: the phone-number value and input shared by the sign-up and account pages, and the
# code page that asks for the verification code.
find_path(PHONENUMBER_INCLUDE_DIR phonenumbers/phonenumberutil.h REQUIRED)
find_library(PHONENUMBER_LIBRARY phonenumber REQUIRED)
target_include_directories(App PRIVATE ${PHONENUMBER_INCLUDE_DIR})
target_link_libraries(App PRIVATE ${PHONENUMBER_LIBRARY})

target_sources(App PRIVATE
  ui/signup/code_page.cpp
  ui/signup/code_page_requests.cpp
  ui/signup/code_page_state.cpp
  ui/signup/phone_countries.cpp
  ui/signup/phone_country_dialog.cpp
  ui/signup/phone_input.cpp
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
