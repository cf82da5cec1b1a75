# The analytics client, the analytics core set-up and crash reporting.
target_sources(MirrowHost PRIVATE
  plugins/analytics_plugin.cpp
  plugins/crash_reporting_plugin.cpp
)
