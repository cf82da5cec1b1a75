#pragma once

#include <QUrl>
#include <qcoro/qcorotask.h>

namespace mirrow::platform {

// A web page shown inside the app's window. Platforms without an embedded browser register an
// implementation whose `isAvailable` answers false and whose `open` raises `PlatformError`; the app's web
// page then shows a placeholder and opens the address nowhere else.
class WebView {
public:
    static constexpr const char *kKind = "web_view";
    virtual ~WebView() = default;
    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<> open(QUrl url) = 0;
};

}  // namespace mirrow::platform
