# The app's layers: no file includes one from a higher layer (scripts/check-layers.sh).
add_test(NAME layer_check COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-layers.sh)
set_tests_properties(layer_check PROPERTIES LABELS unit)

# The check itself names an upward include, and only that one, in a small tree made for it.
add_test(NAME layer_check_names_an_upward_include
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-layers.sh ${CMAKE_CURRENT_SOURCE_DIR}/layers/upward_tree)
set_tests_properties(layer_check_names_an_upward_include PROPERTIES LABELS unit
  PASS_REGULAR_EXPRESSION "layer violation: app/core/reaches_up.h:4 includes app/vpn/tunnel_switch.h"
  FAIL_REGULAR_EXPRESSION "tunnel_switch.h:[0-9]+ includes")

# The check names a read of the navigator's current page below the screens, and not the navigator's own.
add_test(NAME layer_check_names_a_page_read
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-layers.sh ${CMAKE_CURRENT_SOURCE_DIR}/layers/page_read_tree)
set_tests_properties(layer_check_names_a_page_read PROPERTIES LABELS unit
  PASS_REGULAR_EXPRESSION "page read: app/vpn/reads_page.cpp:4 reads"
  FAIL_REGULAR_EXPRESSION "page read: app/core/router")
