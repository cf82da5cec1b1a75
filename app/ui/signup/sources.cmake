# The sign-up and password-reset pages.
target_sources(App PRIVATE
  ui/signup/register_page_countdown.cpp
  ui/signup/register_page_phone.cpp
  ui/signup/register_page_state.cpp
)
