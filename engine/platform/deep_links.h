#pragma once

#include <QUrl>
#include <functional>
#include <optional>

namespace mirrow::platform {

// The scheme of the app's own links ("mirrowvpn://open/store?type=vip"); the desktop entry registers it.
inline constexpr const char *kAppLinkScheme = "mirrowvpn";

// App links the host receives: the one that started the program, and those handed over while it runs
// (a second launch with a link passes it to the running program).
class DeepLinks {
public:
    static constexpr const char *kKind = "deep_links";
    using Listener = std::function<void(const QUrl &link)>;

    virtual ~DeepLinks() = default;
    // The link that started the program; none when it started without one.
    virtual std::optional<QUrl> initialLink() = 0;
    // Links that arrive from now on go to `listener`, on the UI thread; links that arrived while nobody
    // listened are handed to the first listener. The id cancels the subscription.
    virtual int subscribe(Listener listener) = 0;
    virtual void unsubscribe(int id) = 0;
};

}  // namespace mirrow::platform
