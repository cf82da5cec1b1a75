# The shared helpers, the preferences store and the secure store, over the in-memory platform fakes.
mirrow_test(stores_tests LABEL unit
  SOURCES stores/helpers_test.cpp stores/secure_store_test.cpp stores/preferences_store_test.cpp
          stores/picture_format_test.cpp
  LIBS test-support)
# One test checks the settings file that the configuration copies into the bundle.
target_compile_definitions(stores_tests PRIVATE MIRROW_BUNDLE_DIR="${MIRROW_BUNDLE_DIR}")

# The Linux preferences and secure-storage plug-ins on real files, with a second process.
add_executable(prefs_writer stores/prefs_writer_main.cpp)
target_link_libraries(prefs_writer PRIVATE MirrowHost)
mirrow_warnings(prefs_writer)
mirrow_pch(prefs_writer)

mirrow_test(store_plugins_tests LABEL integration
  SOURCES stores/store_plugins_test.cpp stores/store_crash_test.cpp stores/vault_between_reads_test.cpp
    stores/keychain_refusal_test.cpp ${PROJECT_SOURCE_DIR}/host/plugins/keychain/keychain_storage.cpp
    stores/secret_item_label_test.cpp ${PROJECT_SOURCE_DIR}/host/plugins/keychain/secret_item_label.cpp
    ${PROJECT_SOURCE_DIR}/host/plugins/keychain/secret_item_search.cpp support/fake_secret_service.h
    support/engine_test_main.cpp
  LIBS MirrowHost GTest::gtest)
target_compile_definitions(store_plugins_tests PRIVATE MIRROW_PREFS_WRITER="$<TARGET_FILE:prefs_writer>")
add_dependencies(store_plugins_tests prefs_writer)

# The secure storage through the secret service module, QtKeychain and libsecret, against a keyring played on
# a session bus of the test's own, which the process keeps from its first use.
if(TARGET MirrowKeychain)
  mirrow_test(keyring_bus_tests LABEL integration OWN_EXECUTABLE
    SOURCES stores/locked_keyring_test.cpp support/fake_secret_service.h support/engine_test_main.cpp
    LIBS MirrowHost GTest::gtest Qt6::DBus)
  target_compile_definitions(keyring_bus_tests PRIVATE MIRROW_BUNDLE_DIR="${MIRROW_BUNDLE_DIR}")
  # As in the program: the module binds to this executable's engine.
  set_target_properties(keyring_bus_tests PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(keyring_bus_tests MirrowKeychain)
endif()
