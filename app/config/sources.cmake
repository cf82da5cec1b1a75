target_sources(App PRIVATE
  config/config_fetch.cpp
  config/config_refresh.cpp
  config/next_config.cpp
  config/hub_lists.cpp
  config/translation_fetch.cpp
  config/config_services.cpp
  config/identity_switch.cpp
)
