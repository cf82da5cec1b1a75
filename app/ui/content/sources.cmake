# Server content shown in the app: the ad view (banners and dialogs) and the region ads.
target_sources(App PRIVATE
  ui/content/ad_clock.cpp
  ui/content/ad_overlay.cpp
  ui/content/ad_parts.cpp
  ui/content/ad_view.cpp
  ui/content/content_links.cpp
  ui/content/region_ads.cpp
)
