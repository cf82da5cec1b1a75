target_sources(App PRIVATE
  core/app_engine.cpp
  core/app_error.cpp
  core/boot_stage.cpp
  core/deployment_settings.cpp
  core/guarded_scope.cpp
  core/message_error.cpp
  core/notifications/notification_rules.cpp
  core/notifications/notification_start.cpp
  core/service_locator.cpp
  core/timing/countdown_clock.cpp
  core/timing/second_countdown.cpp
  core/listenable.h
  core/identity/app_identity.cpp
  core/identity/device_context.cpp
  core/identity/launch_params.cpp
)
