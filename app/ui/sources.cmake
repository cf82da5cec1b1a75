target_sources(App PRIVATE
  ui/shell/error_screen.cpp
)
