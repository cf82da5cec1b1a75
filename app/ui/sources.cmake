target_sources(App PRIVATE
  ui/root_app.cpp
  ui/shell/error_screen.cpp
)
