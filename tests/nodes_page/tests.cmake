# The node picker: the rows of a node list, the page's rules, the release step of screens, and the nodes page
# driven offscreen through the real router against the fake service.
mirrow_test(nodes_page_tests LABEL unit
  SOURCES nodes_page/node_list_rows_test.cpp nodes_page/nodes_page_rules_test.cpp nodes_page/screen_disposal_test.cpp
  LIBS test-support)

mirrow_test(nodes_page_ui_tests LABEL ui
  SOURCES nodes_page/nodes_page_ui_test.cpp
  LIBS test-support fake-service-lib)
target_compile_definitions(nodes_page_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
