# The posters and sharing: the home screen's share card.
target_sources(App PRIVATE
  ui/posters/share_home_card.cpp
  ui/posters/poster_image.cpp
  ui/posters/poster_config.cpp
  ui/posters/poster_composition.cpp
  ui/posters/poster_view.cpp
  ui/posters/poster_text_editor.cpp
  ui/posters/poster_share_actions.cpp
)
