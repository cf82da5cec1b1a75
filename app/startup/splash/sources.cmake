# The splash road: the start-up sequence behind the loading page, host reacquisition, device registration.
target_sources(App PRIVATE
  startup/splash/consent.cpp
  startup/splash/device_registration.cpp
  startup/splash/host_reacquisition.cpp
  startup/splash/splash_cleanup.cpp
  startup/splash/splash_road.cpp
)
