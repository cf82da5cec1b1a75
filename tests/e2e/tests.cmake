# The whole stack in one process against the fakes. The tunnel back-end is fixed for a process, so each mode
# has its own executable built from the same sources, each in a bundle folder of its own.
foreach(mode helper tunnel)
  set(target e2e_${mode}_tests)
  # The cases of one mode share its bundle folder and the helper's install there. Both modes run the same
  # cases, so each mode's names start with it.
  mirrow_test(${target} LABEL integration LOCK e2e_${mode}_bundle PREFIX ${mode}/
    SOURCES e2e/stack_test.cpp e2e/stack_fixture.cpp support/engine_test_main.cpp
    LIBS MirrowHost AppWithEngine GTest::gtest Qt6::Test)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(mode STREQUAL "tunnel")
    target_compile_definitions(${target} PRIVATE MIRROW_E2E_PACKET_TUNNEL=1)
  else()
    target_compile_definitions(${target} PRIVATE MIRROW_E2E_PACKET_TUNNEL=0)
  endif()
  target_compile_definitions(${target} PRIVATE
    MIRROW_BUNDLE_DIR="${MIRROW_BUNDLE_DIR}" MIRROW_TOOLS_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    MIRROW_APP_LIBRARY="$<TARGET_FILE:AppWithEngine>")
  # As in the program: the app library binds to this executable's engine, so both share one registry.
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-${mode}-bundle/Contents/MacOS)
  add_dependencies(${target} fake-core fake-service fake-helper fake-tunnel)
endforeach()

# The whole program with the background job's period cut short, its jobs running while the program is used.
# Helper mode, in a bundle of the test's own temporary folder.
mirrow_test(e2e_background_tests LABEL integration OWN_EXECUTABLE
  SOURCES e2e/background_runs_test.cpp e2e/stack_fixture.cpp support/engine_test_main.cpp
  LIBS MirrowHost AppWithEngine GTest::gtest Qt6::Test)
target_include_directories(e2e_background_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(e2e_background_tests PRIVATE MIRROW_E2E_PACKET_TUNNEL=0
  MIRROW_BUNDLE_DIR="${MIRROW_BUNDLE_DIR}" MIRROW_TOOLS_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
  MIRROW_APP_LIBRARY="$<TARGET_FILE:AppWithEngine>")
set_target_properties(e2e_background_tests PROPERTIES ENABLE_EXPORTS ON
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-background-bundle/Contents/MacOS)
add_dependencies(e2e_background_tests fake-core fake-service fake-helper)

# The whole program started with the desktop's keyring locked, reached through the secret service module,
# QtKeychain and libsecret on a session bus of the test's own, which the process keeps from its first use.
# Helper mode, in a bundle folder of its own, where the module lies beside the executable as in the program.
if(TARGET MirrowKeychain)
  mirrow_test(e2e_keyring_tests LABEL integration OWN_EXECUTABLE
    SOURCES e2e/locked_keyring_start_test.cpp e2e/stack_fixture.cpp support/fake_secret_service.h
            support/engine_test_main.cpp
    LIBS MirrowHost AppWithEngine GTest::gtest Qt6::Test Qt6::DBus)
  target_include_directories(e2e_keyring_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(e2e_keyring_tests PRIVATE MIRROW_E2E_PACKET_TUNNEL=0
    MIRROW_BUNDLE_DIR="${MIRROW_BUNDLE_DIR}" MIRROW_TOOLS_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    MIRROW_APP_LIBRARY="$<TARGET_FILE:AppWithEngine>" MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  set_target_properties(e2e_keyring_tests PROPERTIES ENABLE_EXPORTS ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-keyring-bundle/Contents/MacOS)
  add_dependencies(e2e_keyring_tests fake-core fake-service fake-helper MirrowKeychain)
endif()
