#pragma once

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include "core/router/route_callbacks.h"

class QGridLayout;
class QProgressBar;

namespace mirrow::app {

class PageFrame;
class UserModel;

// The text of a device's last use: the key "device_last_used", "_unavailable" appended when the time is
// missing, unreadable or before 2000, with the placeholder `last_used` in local "yyyy-MM-dd HH:mm".
QString deviceLastUsedText(const QVariant &lastUsed);

// The devices bound to an account, each with a button that frees its slot. Without `login` (account mode)
// it lists the signed-in user's devices and unbinding deletes the device's token; with it (sign-in mode,
// opened by the login page at the device limit) it lists `tokens` and the button signs in again in that
// device's place.
class UnbindPage : public QWidget {
    Q_OBJECT
public:
    UnbindPage(std::optional<QVariantList> tokens, std::optional<LoginCallback> login, QWidget *parent = nullptr);
    ~UnbindPage() override;

    const QList<QVariantMap> &devices() const { return m_devices; }
    bool signInMode() const { return m_login.has_value(); }
    // Frees the slot of the row's device.
    void unbind(int row);

private:
    void attachStores();
    void dependenciesChanged();
    void rebuild();
    QWidget *deviceCell(const QVariantMap &device) const;
    QWidget *actionCell(int row, const QVariantMap &device);
    void setLoading(const QString &id, bool loading);
    int rowOf(const QString &id) const;
    QCoro::Task<> removeDevice(QString key, QString id);
    QCoro::Task<> signInInPlaceOf(QString id);
    QCoro::Task<> refreshDevices();

    std::optional<LoginCallback> m_login;
    QList<QVariantMap> m_devices;
    bool m_refreshDue = false;
    bool m_wasSignedIn = false;
    QPointer<UserModel> m_users;

    PageFrame *m_frame = nullptr;
    QProgressBar *m_loadingBar = nullptr;
    QWidget *m_table = nullptr;
    QGridLayout *m_grid = nullptr;
};

}  // namespace mirrow::app
