/*
 * Puts the running app's singletons into the record the store model works with: the API client is
 * fetched once while the record is built, whereas the language, the purchase store and the root
 * view for the error dialog are looked up again at each call.
 */
#include "store_model_services.h"

#include "api/api_client.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/service_locator.h"
#include "engine/platform/in_app_purchase.h"
#include "engine/platform/platform_registry.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::app {

StoreModel::Services appStoreServices()
{
    StoreModel::Services services;
    auto &locator = ServiceLocator::instance();
    // If the locator has no client ready at this moment, the record keeps a null client, since
    // nothing here asks again.
    services.api = locator.isReady<ApiClient>() ? locator.get<ApiClient>() : nullptr;
    services.language = [] { return LocaleModel::instance().language(); };
    services.purchases = [] { return platform::registry().find<platform::InAppPurchase>(); };
    services.productsFailed = [](const QString &message) {
        // Over whatever page the root view shows; without one the plans are simply shown without products.
        if (QWidget *root = rootNavigatorKey().currentContext()) {
            AppDialogConfig config;
            config.icon = Skin::current().errorIcon();
            config.title = translate(QStringLiteral("iap_store_products_error"));
            config.titleColor = kFailureRed;
            config.message = message;
            showAppDialog(root, std::move(config));
        }
    };
    return services;
}

}  // namespace mirrow::app
