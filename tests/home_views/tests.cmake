# The home screen's views and the region chooser, driven offscreen with the real widgets in both skins.
mirrow_test(home_views_tests LABEL ui
  SOURCES home_views/connect_ring_test.cpp home_views/home_sections_test.cpp home_views/region_test_presenter_test.cpp
          home_views/region_chooser_test.cpp
  LIBS test-support fake-service-lib)
target_include_directories(home_views_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/uikit ${CMAKE_CURRENT_SOURCE_DIR}/nodes)
target_compile_definitions(home_views_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
