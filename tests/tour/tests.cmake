# Product tours: their contents, the steps' layout and keys, and the overlay as a user sees it.
mirrow_test(tour_tests LABEL integration
  SOURCES tour/tour_contents_test.cpp
  LIBS test-support fake-service-lib)

mirrow_test(tour_ui_tests LABEL ui
  SOURCES tour/tour_overlay_ui_test.cpp tour/tour_home_ui_test.cpp
  LIBS test-support fake-service-lib)
