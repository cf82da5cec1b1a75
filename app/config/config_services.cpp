#include "config_services.h"

#include <QPointer>
#include <QTimer>

#include "api/api_client.h"
#include "api/content/network_image_cache.h"
#include "config_fetch.h"
#include "config_refresh.h"
#include "next_config.h"
#include "core/config/config_values.h"
#include "core/app_error.h"
#include "core/guarded_scope.h"
#include "core/logs/app_log.h"
#include "core/i18n/locale_model.h"
#include "core/secure/secure_store.h"
#include "core/config/remote_config.h"
#include "translation_fetch.h"
#include "core/logs/caught.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

constexpr auto kLanguageSwitchMaxAge = 60s;

QCoro::Task<> refreshForNewerMark(ConfigRefresh config)
{
    RefreshConfigOptions options;
    options.useServerMark = true;
    co_await config.refresh(options);
}

QCoro::Task<> refreshAfterLanguageSwitch(ConfigRefresh config)
{
    RefreshConfigOptions options;
    options.maxAge = kLanguageSwitchMaxAge;
    options.applyCached = true;
    co_await config.refresh(options);
}

}  // namespace

void installConfigRefresher(const std::shared_ptr<ApiClient> &api, const ConfigRefresh &config)
{
    api->setConfigRefresher(
        [config] { QTimer::singleShot(0, [config] { detach(refreshForNewerMark(config)); }); });
}

void installConfigReaders(LocaleModel &locale, const std::shared_ptr<ApiClient> &api, const ConfigRefresh &config)
{
    locale.setTranslationSource(std::make_shared<ApiTranslationSource>(api));
    locale.setSectionMarks(std::make_shared<ApiSectionMarks>(api));
    locale.hooks().applyCachedConfig = [](const QString &language) {
        const auto &cached = RemoteConfig::instance().configByLanguage();
        if (!cached.contains(language))
            return;
        try {
            setRemoteConfig(cached.value(language), language);
        } catch (...) {
            // A cached configuration was applied once already; a bad one keeps the current map.
            logCaught(QStringLiteral("Applying the cached configuration"));
        }
    };
    locale.hooks().refreshConfig = [config] { return refreshAfterLanguageSwitch(config); };
    // The posters' backgrounds are fetched ahead, so a poster usually opens with its picture held.
    locale.hooks().translationsFirstReady = [] {
        for (const char *key : {"gift_poster_bg_url", "store_credit_poster_bg_url", "share_poster_bg_url", "poster_bg_url"})
            if (const std::optional<QString> url = RemoteConfig::instance().value(QString::fromLatin1(key)); url && !url->isEmpty())
                NetworkImageCache::instance().precache(*url);
    };
}

void startRemoteConfig(const ConfigRefresh &config)
{
    // The splash applies the stored configuration and fetches a fresh one once a host is confirmed; doing
    // either here as well would apply the stored one twice and fetch twice, the first fetch from a host
    // nobody has confirmed yet (so it never counts as fresh). The timer runs from the start, so a start whose
    // fetch fails tries again in this run.
    startConfigRefreshAtStart(config);
}

}  // namespace mirrow::app
