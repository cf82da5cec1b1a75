#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace mirrow::platform {

// One line of the tray's context menu. Ids come from `TrayIcon::newItemId` and stay the item's for the
// whole process.
struct TrayMenuItem {
    int id = 0;
    QString kind = QStringLiteral("normal");  // "normal" or "separator"
    QString label;
    bool disabled = false;
};

enum class TrayEventKind { LeftPress, LeftRelease, RightPress, RightRelease, MenuItemClick };

struct TrayEvent {
    TrayEventKind kind = TrayEventKind::LeftPress;
    int itemId = 0;  // for MenuItemClick
};

// The icon in the desktop's tray with its tooltip and context menu. It follows the tray that is there now (one
// that appears or comes back later gets it); a call raises `PlatformError` when it cannot be carried out.
class TrayIcon {
public:
    static constexpr const char *kKind = "tray_manager";
    using Listener = std::function<void(const TrayEvent &event)>;

    virtual ~TrayIcon() = default;
    virtual bool isAvailable() const = 0;
    // Ids counting up from 1024.
    virtual int newItemId() = 0;
    // A file path or a resource path (":/…"); the picture is read by its contents.
    virtual QCoro::Task<> setIcon(QString path) = 0;
    virtual QCoro::Task<> setToolTip(QString text) = 0;
    virtual QCoro::Task<> setContextMenu(QList<TrayMenuItem> items) = 0;
    virtual QCoro::Task<> popUpContextMenu() = 0;
    // One listener at a time; a null listener removes it. While none is set, a left press brings the
    // program's window back.
    virtual void setListener(Listener listener) = 0;
    virtual bool hasListener() const = 0;
};

}  // namespace mirrow::platform
