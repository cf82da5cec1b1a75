# The router, the route table's rules, navigation, app links and the root view.
mirrow_test(routing_unit_tests LABEL unit
  SOURCES routing/route_extra_codec_test.cpp routing/route_args_test.cpp routing/route_texts_test.cpp
  LIBS test-support)

mirrow_test(routing_ui_tests LABEL ui
  SOURCES routing/app_router_test.cpp routing/open_route_test.cpp routing/app_links_test.cpp
          routing/root_app_test.cpp
  LIBS test-support)

# The host's deep-link and URL-launcher plug-ins, and a second launch of the real program.
mirrow_test(routing_host_tests LABEL integration
  SOURCES routing/deep_links_plugin_test.cpp support/engine_test_main.cpp
  LIBS MirrowHost GTest::gtest Qt6::Test)
target_compile_definitions(routing_host_tests PRIVATE MIRROW_BUNDLE_DIR="${MIRROW_BUNDLE_DIR}")
add_dependencies(routing_host_tests MirrowVPN fake-core AppBundle)
