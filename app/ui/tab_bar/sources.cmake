# The navigation shell: the bar of tabs along the bottom and the page each tab shows.
target_sources(App PRIVATE
  ui/tab_bar/navigation_shell.cpp
)
