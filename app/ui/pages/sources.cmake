# The pages of the shell: the loading page, the navigation shell with its bar, the side and help menus.
target_sources(App PRIVATE
  ui/pages/loading_bar.cpp
  ui/pages/loading_page.cpp
  ui/pages/splash_state.cpp
  ui/pages/menu_pages.cpp
  ui/pages/side_menu_row.cpp
  ui/pages/navigation_shell.cpp
)
