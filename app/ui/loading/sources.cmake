# The loading page the start shows first: its bar, its pictures drawn on a worker, the stages it counts.
target_sources(App PRIVATE
  ui/loading/loading_bar.cpp
  ui/loading/loading_page.cpp
  ui/loading/splash_state.cpp
)
