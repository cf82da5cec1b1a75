#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "core/listenable.h"

namespace mirrow::app {

// One order and the access it gives.
struct Access {
    QString orderId;
    QString planId;
    // "enable", "disable" or "paying".
    QString state;
    // The order as the service listed it.
    QJsonObject raw;
};

// The user's enabled and disabled accesses; the root view provides one to every page. The access refresh
// fills it; the session reads it to find the access of the current order and empties it at sign-out.
class AccessModel : public Listenable {
public:
    using Listenable::Listenable;

    const std::optional<QJsonObject> &lastReply() const { return m_lastReply; }
    const QList<Access> &enabledAccesses() const { return m_enabled; }
    const QList<Access> &disabledAccesses() const { return m_disabled; }

    void setAccesses(std::optional<QJsonObject> reply, QList<Access> enabled, QList<Access> disabled)
    {
        m_lastReply = std::move(reply);
        m_enabled = std::move(enabled);
        m_disabled = std::move(disabled);
    }

    // The first access of the order, enabled ones first; none when neither list holds it.
    std::optional<Access> accessOfOrder(const QString &orderId) const
    {
        for (const QList<Access> *list : {&m_enabled, &m_disabled})
            for (const Access &access : *list)
                if (access.orderId == orderId)
                    return access;
        return std::nullopt;
    }

    // Forgets the last reply and both lists without notifying.
    void reset() { setAccesses(std::nullopt, {}, {}); }

private:
    std::optional<QJsonObject> m_lastReply;
    QList<Access> m_enabled;
    QList<Access> m_disabled;
};

}  // namespace mirrow::app
