# Web addresses: the typed-address rule, the home screen's web search bar and the in-app web page.
target_sources(App PRIVATE
  ui/web/bookmarks_model.cpp
  ui/web/bookmarks_section.cpp
  ui/web/dismiss_countdown.cpp
  ui/web/top_site_tiles.cpp
  ui/web/top_sites_page.cpp
  ui/web/typed_address.cpp
  ui/web/web_page.cpp
  ui/web/web_search_bar.cpp
)
