# Shared helpers, the preferences store and the secure store.
target_sources(App PRIVATE
  core/pictures/asset_alias.cpp
  core/values/byte_size.cpp
  core/identity/device_model.cpp
  core/files/file_delete.cpp
  core/values/html_check.cpp
  core/values/numeric_id.cpp
  core/pictures/picture_format.cpp
  core/pictures/picture_icon.cpp
  core/values/server_values.cpp
  core/values/text_forms.cpp
  core/identity/identity_hooks.h
  core/prefs/preferences_registration.cpp
  core/prefs/privacy_agreement.cpp
  core/prefs/preferences_store.cpp
  core/secure/secure_store.cpp
  core/secure/storage_key.cpp
  core/secure/stored_text_cipher.cpp
)

# The deployment's settings (the secure values' key among them) travel with the bundle.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/core/secure/deployment.ini
  ${MIRROW_BUNDLE_DIR}/Contents/Resources/deployment.ini COPYONLY)
