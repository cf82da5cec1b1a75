# The posters and sharing: the home screen's share card.
target_sources(App PRIVATE
  ui/posters/share_home_card.cpp
  ui/posters/poster_text_editor.cpp
  ui/posters/poster_share_actions.cpp
  ui/posters/poster_image.cpp
  ui/posters/poster_config.cpp
  ui/posters/poster_composition.cpp
  ui/posters/poster_view.cpp
  ui/posters/poster_page_state.cpp
  ui/posters/gift_poster_texts.cpp
  ui/posters/gift_card_details.cpp
  ui/posters/gift_card_poster_page.cpp
  ui/posters/share_poster_page.cpp
)
