# The preferences and secure-storage plug-ins.
target_sources(MirrowHost PRIVATE
  plugins/preferences_plugin.cpp
  plugins/secure_storage_plugin.cpp
  plugins/vault_cipher.cpp
)
target_link_libraries(MirrowHost PUBLIC Qt6::Concurrent OpenSSL::Crypto QCoro6::Core)

# The desktop's secret service through QtKeychain when it is installed; without it the secure values
# go to the encrypted file only.
find_package(Qt6 COMPONENTS DBus QUIET)
if(TARGET qt6keychain AND TARGET Qt6::DBus)
  target_link_libraries(MirrowHost PUBLIC qt6keychain Qt6::DBus)
  target_compile_definitions(MirrowHost PRIVATE MIRROW_HAVE_KEYCHAIN=1)
else()
  message(STATUS "QtKeychain not found: secure values are kept in the encrypted file only")
endif()
