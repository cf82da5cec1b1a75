# The in-app messages: the list page and a message's detail page.
target_sources(App PRIVATE
  ui/messages/elided_text.cpp
  ui/messages/in_app_message_detail.cpp
  ui/messages/in_app_message_text.cpp
  ui/messages/in_app_messages_page.cpp
)
