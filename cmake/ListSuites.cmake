# Run after a test executable is linked: asks it for its cases (--gtest_list_tests) and writes, to OUT, the
# list of its test suites and of its disabled cases, which the executable's CTest include file turns into
# tests (see mirrow_discover_suites in cmake/TestSuites.cmake).
#
# -D EXE=<executable> -D OUT=<file> -D TIMEOUT=<seconds>
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT ${TIMEOUT})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${listing}\n${errors}")
endif()

# The listing: a suite per unindented line ("Suite." or "Prefix/Suite/0.", with "  # TypeParam = ..." after
# it for typed suites), then its cases indented by two spaces ("  Case" or "  Case/name  # GetParam() = ...").
set(suites)
set(disabled)
set(suite)
set(enabled_cases 0)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    if(suite AND enabled_cases GREATER 0)
      list(APPEND suites "${suite}")
    endif()
    set(suite "${CMAKE_MATCH_1}")
    set(enabled_cases 0)
  elseif(suite AND line MATCHES "^  ([^ ]+)$")
    set(case "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_" OR case MATCHES "^DISABLED_")
      list(APPEND disabled "${suite}.${case}")
    else()
      math(EXPR enabled_cases "${enabled_cases} + 1")
    endif()
  endif()
endforeach()
if(suite AND enabled_cases GREATER 0)
  list(APPEND suites "${suite}")
endif()

file(WRITE "${OUT}" "set(mirrow_suites [==[${suites}]==])\nset(mirrow_disabled [==[${disabled}]==])\n")
