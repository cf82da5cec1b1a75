# The settings page, the routing mode page and the split-rules editor.
target_sources(App PRIVATE
  ui/settings_page/routing_mode_page.cpp
  ui/settings_page/settings_page.cpp
  ui/settings_page/split_rule_list.cpp
  ui/settings_page/split_rules_editor.cpp
)
