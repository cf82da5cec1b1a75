# The background job and its own execution context.
target_sources(App PRIVATE
  background/background_job.cpp
  background/background_ports.cpp
  background/background_scheduler.cpp
  background/main_thread_secure_storage.cpp
)
