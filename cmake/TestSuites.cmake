# GoogleTest executables as CTest tests, one test per test suite: every process of the app's tests loads
# libApp.so and Qt and sets up a QApplication, which on a small machine costs more than most cases take to
# run, so a suite's cases share one process. Each run writes its cases' results to
# <build>/test-results/<executable>/<test>.xml (two executables may hold suites of the same name);
# scripts/test.sh prints every case from there by name.
#
# A disabled case keeps a test of its own, marked disabled, so CTest still lists it as not run.

set(MIRROW_TEST_RESULTS_DIR ${CMAKE_BINARY_DIR}/test-results)
set(MIRROW_LOOPBACK_ONLY ${PROJECT_SOURCE_DIR}/scripts/loopback-only.sh)

# mirrow_discover_suites(<target> LABEL <label> [PREFIX <text>] [ENVIRONMENT <name=value>...]
#                        [PROPERTIES <name> <value>...])
# After each link the executable lists its cases (cmake/ListSuites.cmake); CTest reads that list through an
# include file written here. PREFIX leads the tests' names, so one executable can be listed more than once,
# each time with a prefix and ENVIRONMENT of its own; PROPERTIES are further test properties.
#
# Every case runs through scripts/loopback-only.sh: in a network namespace that has only loopback where the
# machine allows one, so a test that tries an outside address fails at once instead of reaching out.
function(mirrow_discover_suites target)
  cmake_parse_arguments(D "" "LABEL;PREFIX" "ENVIRONMENT;PROPERTIES" ${ARGN})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}${D_PREFIX}_include.cmake)
  get_target_property(listed ${target} MIRROW_SUITES_LISTED)
  if(NOT listed)
    set_target_properties(${target} PROPERTIES MIRROW_SUITES_LISTED ON)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${target}> -D OUT=${list_file} -D TIMEOUT=60
              -P ${PROJECT_SOURCE_DIR}/cmake/ListSuites.cmake
      BYPRODUCTS ${list_file}
      VERBATIM)
  endif()

  # Which executables hold a label's tests, for builds of some suites only (tests/CMakeLists.txt writes it).
  set_property(GLOBAL APPEND PROPERTY MIRROW_LABEL_EXECUTABLES_${D_LABEL} ${target})
  set(environment QT_QPA_PLATFORM=offscreen ${D_ENVIRONMENT})
  set(properties "LABELS [==[${D_LABEL}]==] ENVIRONMENT [==[${environment}]==]")
  foreach(item IN LISTS D_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[${list_file}]==])
  include([==[${list_file}]==])
  foreach(suite IN LISTS mirrow_suites)
    set(name \"${D_PREFIX}\${suite}\")
    string(REPLACE / _ result \${name})
    add_test(\${name} [==[${MIRROW_LOOPBACK_ONLY}]==] [==[$<TARGET_FILE:${target}>]==] --gtest_filter=\${suite}.*
             \"--gtest_output=xml:${MIRROW_TEST_RESULTS_DIR}/${target}/\${result}.xml\")
    set_tests_properties(\${name} PROPERTIES WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] ${properties})
  endforeach()
  foreach(case IN LISTS mirrow_disabled)
    set(name \"${D_PREFIX}\${case}\")
    add_test(\${name} [==[$<TARGET_FILE:${target}>]==] --gtest_filter=\${case} --gtest_also_run_disabled_tests)
    set_tests_properties(\${name} PROPERTIES DISABLED TRUE LABELS [==[${D_LABEL}]==])
  endforeach()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
