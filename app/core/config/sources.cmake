target_sources(App PRIVATE
  core/config/remote_config.cpp
  core/config/config_values.cpp
  core/config/config_schedule.cpp
  core/config/channel_reset.cpp
  core/config/config_dependents.cpp
)
