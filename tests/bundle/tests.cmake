# The bundle's app library loads in the program: every symbol it needs resolves there, and it exports only
# its entry (scripts/check-app-imports.sh).
set(bundle_binaries ${MIRROW_BUNDLE_DIR}/Contents/MacOS)
add_test(NAME app_imports_check
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-app-imports.sh $<TARGET_FILE:MirrowVPNHost> $<TARGET_FILE:AppBundle>)
set_tests_properties(app_imports_check PROPERTIES LABELS unit)

# The check itself names what is wrong: the engine's functions, in a program that has no engine to export,
# and the symbols of the library the tests link, which exports everything.
add_test(NAME app_imports_check_names_an_unresolved_function
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-app-imports.sh $<TARGET_FILE:startup_label_window> $<TARGET_FILE:AppBundle>)
set_tests_properties(app_imports_check_names_an_unresolved_function PROPERTIES LABELS unit
  PASS_REGULAR_EXPRESSION "unresolved in libApp.so:.*  mirrow::platform::registry\\(\\)"
  FAIL_REGULAR_EXPRESSION "exported by")
add_test(NAME app_imports_check_names_extra_exports
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-app-imports.sh $<TARGET_FILE:MirrowVPNHost> $<TARGET_FILE:AppWithEngine>)
set_tests_properties(app_imports_check_names_extra_exports PROPERTIES LABELS unit
  PASS_REGULAR_EXPRESSION "exported by libAppWithEngine.so besides its entry: [0-9]+ symbols"
  FAIL_REGULAR_EXPRESSION "unresolved in")

# Whole starts of the program against the fakes: a returning user's home screen names the chosen region
# from its first frame, and a helper that never answers still gets a painted loading page.
add_test(NAME whole_start_check
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/bundle/whole_start_check.sh ${CMAKE_BINARY_DIR})
set_tests_properties(whole_start_check PROPERTIES LABELS integration RESOURCE_LOCK startup_fakes)

# The demo's configured notifications in the running program, on buses of the check's own: shown after the
# splash, opened by a click, and a delayed one after a simulated sleep.
add_test(NAME notifications_check
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/bundle/notifications_check.sh ${CMAKE_BINARY_DIR})
# It waits out the immediate notification's half minute after the start, the longest of any test: a high
# cost starts it first, so it runs beside the others instead of alone at the end of a run.
set_tests_properties(notifications_check PROPERTIES LABELS integration RESOURCE_LOCK startup_fakes
  SKIP_RETURN_CODE 77 TIMEOUT 240 COST 1000)
# What the two checks start, for builds of the integration suites only (tests/CMakeLists.txt).
set_property(GLOBAL APPEND PROPERTY MIRROW_LABEL_EXECUTABLES_integration
  MirrowVPN AppBundle fake-core fake-service fake-helper fake-notifications startup_seed_returning_user)
