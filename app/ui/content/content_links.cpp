/*
 * Hands content links to the app's link opener with outside trust, the caller's event settings and
 * a raw flag.
 */
#include "content_links.h"

#include "core/navigation/links.h"
#include "ui/shell/widgets/html_content_view.h"

namespace mirrow::app {

QCoro::Task<bool> openContentLink(const Navigation *navigation, QString link, std::optional<QString> type,
                                  QVariantMap params)
{
    OpenLinkOptions options;
    options.type = std::move(type);
    options.eventParams = std::move(params);
    options.trust = LinkTrust::ConfiguredForOutside;
    // Read here because the next statement moves `link` away.
    options.raw = !isServiceHostLink(link);
    co_return co_await openLink(navigation, std::move(link), options);
}

}  // namespace mirrow::app
