# The ad view (banners and dialogs) and the region ads, on a clock the tests move, with the real widgets
# offscreen in both skins.
mirrow_test(content_views_tests LABEL ui
  SOURCES content_views/ad_view_test.cpp content_views/region_ads_test.cpp content_views/web_test.cpp
          content_views/bookmarks_test.cpp content_views/top_sites_test.cpp
  LIBS test-support fake-service-lib)
target_include_directories(content_views_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/uikit)
