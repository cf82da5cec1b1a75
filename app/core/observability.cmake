# Translations, analytics, logs and the configuration's rule functions.
find_package(ICU REQUIRED COMPONENTS uc)

target_sources(App PRIVATE
  core/analytics/analytics_service.cpp
  core/analytics/checkout_item.cpp
  core/analytics/route_observer.cpp
  core/config/version_rules.cpp
  core/i18n/country_choice.cpp
  core/i18n/locale_model.cpp
  core/i18n/placeholders.cpp
  core/logs/app_log.cpp
  core/logs/caught.cpp
  core/logs/log_shipping_agent.cpp
  core/logs/redaction.cpp
  assets/l10n.qrc
)
# Country names in every language come from ICU's locale data.
target_link_libraries(core PRIVATE ICU::uc)
# The built-in translation tables are read with RapidJSON's event reader (headers only).
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/reader.h REQUIRED)
target_include_directories(core SYSTEM PRIVATE ${RAPIDJSON_INCLUDE_DIR})
