# The preferences and secure-storage plug-ins.
target_sources(MirrowHost PRIVATE
  plugins/preferences_plugin.cpp
  plugins/secure_storage_plugin.cpp
  plugins/vault_cipher.cpp
  plugins/vault_files.cpp
  plugins/keychain/keychain_module_loader.cpp
)
target_link_libraries(MirrowHost PUBLIC Qt6::Concurrent QCoro6::Core)

# The desktop's secret service through QtKeychain when it is installed, in a module beside the program that
# is loaded on first use; without it the secure values go to the encrypted file only. The module binds
# the engine's symbols to the program's copy, so it links no engine of its own.
find_package(Qt6 COMPONENTS DBus QUIET)
if(TARGET qt6keychain AND TARGET Qt6::DBus)
  add_library(MirrowKeychain MODULE plugins/keychain/keychain_module.cpp plugins/keychain/keychain_storage.cpp
    plugins/keychain/secret_item_label.cpp plugins/keychain/secret_item_search.cpp)
  target_include_directories(MirrowKeychain PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/plugins/keychain
                             $<TARGET_PROPERTY:MirrowEngine,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(MirrowKeychain PRIVATE qt6keychain Qt6::DBus Qt6::Core QCoro6::Core)
  set_target_properties(MirrowKeychain PROPERTIES PREFIX "lib" OUTPUT_NAME MirrowKeychain
    CXX_VISIBILITY_PRESET hidden LIBRARY_OUTPUT_DIRECTORY ${MIRROW_BUNDLE_DIR}/Contents/MacOS)
  mirrow_warnings(MirrowKeychain)
  set(MIRROW_KEYCHAIN_MODULE MirrowKeychain)
else()
  message(STATUS "QtKeychain not found: secure values are kept in the encrypted file only")
endif()
