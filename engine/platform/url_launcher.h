#pragma once

#include <QUrl>
#include <qcoro/qcorotask.h>

namespace mirrow::platform {

// Opens addresses in the system's external applications (the browser, the mail client).
class UrlLauncher {
public:
    static constexpr const char *kKind = "url_launcher";
    virtual ~UrlLauncher() = default;
    // Whether the system has an application for the address.
    virtual QCoro::Task<bool> canLaunch(const QUrl &url) = 0;
    // Hands the address to that application; true when the system took it.
    virtual QCoro::Task<bool> launch(const QUrl &url) = 0;
};

}  // namespace mirrow::platform
