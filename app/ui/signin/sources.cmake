# The sign-in screens: the password and e-mail fields every account form shares, the login page, the device
# unbind page and the user-name recovery page.
target_sources(App PRIVATE
  ui/signin/email_completion_field.cpp
  ui/signin/login_page.cpp
  ui/signin/login_sign_in.cpp
  ui/signin/password_field.cpp
  ui/signin/recover_username_page.cpp
  ui/signin/signin_widgets.cpp
  ui/signin/unbind_page.cpp
)
