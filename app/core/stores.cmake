# Shared helpers, the preferences store and the secure store.
target_sources(App PRIVATE
  core/helpers/asset_alias.cpp
  core/helpers/byte_size.cpp
  core/helpers/device_model.cpp
  core/helpers/file_delete.cpp
  core/helpers/html_check.cpp
  core/helpers/numeric_id.cpp
  core/helpers/picture_format.cpp
  core/helpers/picture_icon.cpp
  core/helpers/server_values.cpp
  core/helpers/text_forms.cpp
  core/helpers/identity_hooks.h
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
