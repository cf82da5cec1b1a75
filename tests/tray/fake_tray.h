/*
 * Stands in for the desktop's tray so that tests can look at what the app set. Each setter keeps
 * only the latest value and finishes at once, while menu pop-ups are counted. Tests find an
 * entry's id by its label and can call the stored listener themselves.
 */
#pragma once

#include "platform/tray.h"

namespace mirrow::test {

// Records what the app hands the desktop's tray.
class FakeTray final : public platform::TrayIcon {
public:
    bool isAvailable() const override { return true; }
    int newItemId() override { return m_nextId++; }
    QCoro::Task<> setIcon(QString path) override
    {
        icon = path;
        co_return;
    }
    QCoro::Task<> setToolTip(QString text) override
    {
        toolTip = text;
        co_return;
    }
    QCoro::Task<> setContextMenu(QList<platform::TrayMenuItem> items) override
    {
        menu = items;
        co_return;
    }
    QCoro::Task<> popUpContextMenu() override
    {
        ++popUps;
        co_return;
    }
    void setListener(Listener l) override { listener = std::move(l); }
    bool hasListener() const override { return static_cast<bool>(listener); }

    QStringList labels() const
    {
        QStringList out;
        // Separators become "---", so a test can compare the whole menu as one list.
        for (const auto &item : menu)
            out << (item.kind == QLatin1String("separator") ? QStringLiteral("---") : item.label);
        return out;
    }
    int idOf(const QString &label) const
    {
        for (const auto &item : menu) {
            if (item.label == label)
                return item.id;
        }
        // No entry has this label; of several with the same label, the first wins.
        return -1;
    }

    QString icon, toolTip;
    QList<platform::TrayMenuItem> menu;
    int popUps = 0;
    Listener listener;

private:
    int m_nextId = 1024;
};

}  // namespace mirrow::test
