# The composition root: the start-up sequence and the services it registers. It alone includes every layer.
target_sources(App PRIVATE
  startup/account_card_wiring.cpp
  startup/app_wiring.cpp
  startup/background_wiring.cpp
  startup/bootstrap.cpp
  startup/config_wiring.cpp
  startup/content_wiring.cpp
  startup/entry.cpp
  startup/home_ready_probe.cpp
  startup/home_wiring.cpp
  startup/init_core_services.cpp
  startup/memory_release.cpp
  startup/navigation_wiring.cpp
  startup/notification_wiring.cpp
  startup/tour_wiring.cpp
  startup/session_wiring.cpp
  startup/shell_wiring.cpp
  startup/splash_wiring.cpp
  startup/store_wiring.cpp
)
