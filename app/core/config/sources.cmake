target_sources(App PRIVATE
  core/config/remote_config.cpp
)
