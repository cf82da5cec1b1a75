# The app's layers. Which headers a layer sees the build keeps (app/CMakeLists.txt): each layer's files see
# the folders of its row below and no other, so an include that reaches a higher layer does not compile.
# One small file per layer, compiled as that layer's files are, asks for a header of every layer's folder
# and fails naming the first folder it sees against its row or misses.
set(layer_sight_core core)
set(layer_sight_api core api)
set(layer_sight_config core api config)
set(layer_sight_vpn core api config vpn)
set(layer_sight_store core api store)
set(layer_sight_ui core api config vpn store ui)
set(layer_sight_background core api config background)
set(layer_sight_startup core api config vpn store ui background startup)
set(app_layers core api config vpn store ui background startup)

add_custom_target(layer_sight)
foreach(layer IN LISTS app_layers)
  set(probe "// What the ${layer} layer's files see of the app's folders; written by tests/layers/tests.cmake.\n")
  foreach(other IN LISTS app_layers)
    file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR}/app ${PROJECT_SOURCE_DIR}/app/${other}/*.h)
    list(GET headers 0 header)
    if(other IN_LIST layer_sight_${layer})
      string(APPEND probe "#if !__has_include(\"${header}\")\n#error \"the ${layer} layer does not see ${other}/\"\n#endif\n")
    else()
      string(APPEND probe "#if __has_include(\"${header}\")\n#error \"the ${layer} layer sees ${other}/\"\n#endif\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/layers/sight_${layer}.cpp CONTENT "${probe}")
  add_library(layer_sight_${layer} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_BINARY_DIR}/layers/sight_${layer}.cpp)
  target_include_directories(layer_sight_${layer} PRIVATE $<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>)
  set_target_properties(layer_sight_${layer} PROPERTIES AUTOMOC OFF)
  add_dependencies(layer_sight layer_sight_${layer})
endforeach()
add_test(NAME layer_sight COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layer_sight)
set_tests_properties(layer_sight PROPERTIES LABELS unit)

# Below the screens no file reads the navigator's current page (scripts/check-layers.sh).
add_test(NAME layer_check COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-layers.sh)
set_tests_properties(layer_check PROPERTIES LABELS unit)

# The check names a read of the navigator's current page below the screens, and not the navigator's own.
add_test(NAME layer_check_names_a_page_read
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-layers.sh ${CMAKE_CURRENT_SOURCE_DIR}/layers/page_read_tree)
set_tests_properties(layer_check_names_a_page_read PROPERTIES LABELS unit
  PASS_REGULAR_EXPRESSION "page read: app/vpn/reads_page.cpp:4 reads"
  FAIL_REGULAR_EXPRESSION "page read: app/core/router")
