# The home screen: its state, the connect handler, guest mode, the notices and the screen's layout.
target_sources(App PRIVATE
  ui/home/connect_handler.cpp
  ui/home/guest_dialogs.cpp
  ui/home/guest_flow.cpp
  ui/home/guest_session.cpp
  ui/home/home_dialogs.cpp
  ui/home/home_footer.cpp
  ui/home/home_notices.cpp
  ui/home/home_page.cpp
  ui/home/home_page_state.cpp
  ui/home/home_resume.cpp
  ui/home/home_status.cpp
)
