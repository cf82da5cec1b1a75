target_sources(App PRIVATE
  ui/shell/error_screen.cpp
  ui/shell/update_download_dialog.cpp
)
