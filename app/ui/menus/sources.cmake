# The six configurable menus (items, targeting, built-in defaults and the loaders) and the side menu's page
# with its rows.
target_sources(App PRIVATE
  ui/menus/menu_item.cpp
  ui/menus/menu_lists.cpp
  ui/menus/menu_pages.cpp
  ui/menus/side_menu_row.cpp
)
