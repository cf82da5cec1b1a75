# The account page, the account menu page, and the account management page with its e-mail, phone and password sections and
# the code request and countdown they share.
target_sources(App PRIVATE
  ui/account/account_badge.cpp
  ui/account/account_manage_page.cpp
  ui/account/account_menu_page.cpp
  ui/account/account_page.cpp
  ui/account/ask_guest_to_sign_in.cpp
  ui/account/code_entry_row.cpp
  ui/account/contact_code.cpp
  ui/account/contact_edit_section.cpp
  ui/account/edit_section.cpp
  ui/account/email_edit_section.cpp
  ui/account/password_edit_section.cpp
  ui/account/phone_edit_section.cpp
  ui/account/remembered_name.cpp
)
