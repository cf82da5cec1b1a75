# The home screen's views: the connect button with its ring, the notice bar, the footer ad, the skin
# sections, the region chooser and the kit's look of the region test.
target_sources(App PRIVATE
  ui/home/views/anchored_footer_ad.cpp
  ui/home/views/connect_area_values.cpp
  ui/home/views/connect_button.cpp
  ui/home/views/connect_control.cpp
  ui/home/views/connect_ring.cpp
  ui/home/views/connect_ring_painter.cpp
  ui/home/views/connection_picture.cpp
  ui/home/views/home_icons.cpp
  ui/home/views/home_notice_bar.cpp
  ui/home/views/home_sections.cpp
  ui/home/views/kit_region_test_presenter.cpp
  ui/home/views/region_chooser.cpp
  ui/home/views/region_chooser_labels.cpp
  ui/home/views/region_chooser_parts.cpp
)
