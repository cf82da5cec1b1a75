#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace mirrow::platform {

// Where app code finds the platform's facilities. The host registers one implementation per kind at start
// (tests register fakes); each interface names its kind with a `kKind` text.
class PlatformRegistry {
public:
    template <typename T>
    void provide(std::shared_ptr<T> implementation)
    {
        const QString kind = QString::fromLatin1(T::kKind);
        if (!m_entries.contains(kind))
            m_order.append(kind);
        m_entries.insert(kind, std::static_pointer_cast<void>(std::move(implementation)));
    }

    // The registered implementation of `T`, or null when the platform has none.
    template <typename T>
    std::shared_ptr<T> find() const
    {
        return std::static_pointer_cast<T>(m_entries.value(QString::fromLatin1(T::kKind)));
    }

    template <typename T>
    void remove()
    {
        const QString kind = QString::fromLatin1(T::kKind);
        m_entries.remove(kind);
        m_order.removeAll(kind);
    }

    const QStringList &registrationOrder() const { return m_order; }
    void clear()
    {
        m_entries.clear();
        m_order.clear();
    }

private:
    QHash<QString, std::shared_ptr<void>> m_entries;
    QStringList m_order;
};

// The process's registry. The host fills it before it loads the app.
PlatformRegistry &registry();

// The implementation of `T`; raises when the platform has none, with the kind in the message.
template <typename T>
std::shared_ptr<T> require();

}  // namespace mirrow::platform

#include "platform_error.h"

namespace mirrow::platform {
template <typename T>
std::shared_ptr<T> require()
{
    if (auto found = registry().find<T>())
        return found;
    throw PlatformError(QStringLiteral("MissingPluginException: no implementation for %1").arg(T::kKind));
}
}  // namespace mirrow::platform
