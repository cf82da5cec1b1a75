target_sources(App PRIVATE
  core/config/remote_config.cpp
  core/config/config_values.cpp
  core/config/config_fetch.cpp
  core/config/config_refresh.cpp
  core/config/config_schedule.cpp
  core/config/hub_lists.cpp
  core/config/channel_reset.cpp
  core/config/translation_fetch.cpp
  core/config/config_services.cpp
)
