target_sources(App PRIVATE
  vpn/region_test/plain_region_test_presenter.cpp
  vpn/region_test/region_test.cpp
)
