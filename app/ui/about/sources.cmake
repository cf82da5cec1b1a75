# The about page and the administrators' diagnostics.
target_sources(App PRIVATE
  ui/about/about_page.cpp
  ui/about/diagnostics_actions.cpp
  ui/about/diagnostics_panel.cpp
  ui/about/diagnostics_rows.cpp
)
