# The six configurable menus: items, targeting, built-in defaults and the loaders.
target_sources(App PRIVATE
  ui/menus/menu_item.cpp
  ui/menus/menu_lists.cpp
)
