# The widgets that size themselves to their text, run once per font set: the skin's own family and the
# plain fallback, each the only text font of its run, through a fontconfig file of the run's own. The
# folders are those of the Debian packages scripts/install-deps.sh installs.
set(MIRROW_URW_FONT_DIR /usr/share/fonts/opentype/urw-base35 CACHE PATH "Where fonts-urw-base35 keeps URW Gothic")
set(MIRROW_DEJAVU_FONT_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Where fonts-dejavu-core keeps DejaVu Sans")

add_executable(font_set_ui_tests font_sets/font_sets_ui_test.cpp)
target_include_directories(font_set_ui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
mirrow_test_target(font_set_ui_tests "test-support;fake-service-lib")

foreach(set "URW Gothic|${MIRROW_URW_FONT_DIR}" "DejaVu Sans|${MIRROW_DEJAVU_FONT_DIR}")
  string(REPLACE "|" ";" set "${set}")
  list(GET set 0 family)
  list(GET set 1 font_dir)
  string(REPLACE " " "_" name "${family}")
  string(TOLOWER "${name}" name)
  set(cache_dir ${CMAKE_CURRENT_BINARY_DIR}/font_sets/${name}/cache)
  set(conf ${CMAKE_CURRENT_BINARY_DIR}/font_sets/${name}/fonts.conf)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/font_sets/fonts.conf.in ${conf} @ONLY)
  mirrow_discover_suites(font_set_ui_tests LABEL ui PREFIX "${name}/"
    ENVIRONMENT "FONTCONFIG_FILE=${conf}" "MIRROW_FONT_SET_FAMILY=${family}")
endforeach()
