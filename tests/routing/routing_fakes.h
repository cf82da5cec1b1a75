/*
 * Provides the replacements routing tests use for the outside world: a launcher that records
 * addresses, a source of app links that the test feeds by hand, and three small record types. The
 * fakes are steered through public fields, which a test sets before the call it wants to
 * influence. registerTestRecords() ties each record type to one of the app's tags with functions
 * that turn it into a map and back. It has to run before a route carries such a record in its
 * extras.
 */
#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <optional>
#include <ostream>

#include "core/router/route_extra_codec.h"
#include "platform/deep_links.h"
#include "platform/platform_error.h"
#include "platform/url_launcher.h"

// Test failures print texts as texts.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace mirrow::test {

// Opens nothing; records what it was asked to open and answers for the web and mail schemes.
class FakeUrlLauncher final : public platform::UrlLauncher {
public:
    // Only canLaunch() consults this list. launch() records and answers for an address of any
    // scheme, so a test can see a launch that skipped the question.
    QStringList schemes{"http", "https", "mailto"};
    // Makes both calls throw. They are coroutines, so the error reaches the caller when it awaits
    // the task.
    bool fail = false;
    // False: the system had no program for the address (no browser).
    bool opens = true;
    QList<QUrl> launched;

    QCoro::Task<bool> canLaunch(const QUrl &url) override
    {
        if (fail)
            throw platform::PlatformError(QStringLiteral("launcher unavailable"));
        co_return schemes.contains(url.scheme());
    }
    QCoro::Task<bool> launch(const QUrl &url) override
    {
        if (fail)
            throw platform::PlatformError(QStringLiteral("launcher unavailable"));
        // Recorded even when opens is false, but not when fail is set, since the throw comes
        // first. An entry means the launch was requested, not that it succeeded.
        launched.append(url);
        co_return opens;
    }
};

// App links as a test hands them in.
class FakeDeepLinks final : public platform::DeepLinks {
public:
    std::optional<QUrl> initial;
    QMap<int, Listener> listeners;

    std::optional<QUrl> initialLink() override { return initial; }
    int subscribe(Listener listener) override
    {
        listeners.insert(m_next, std::move(listener));
        // The listener was stored under the id returned here, and only then does the counter move
        // on: the first gets 1, the second 2. Ids are not reused after unsubscribe(), so an old id
        // can't remove a newer listener.
        return m_next++;
    }
    void unsubscribe(int id) override { listeners.remove(id); }
    void send(const QUrl &link)
    {
        // Works on a copy, so a listener may subscribe or unsubscribe while links are delivered
        // without upsetting the loop. One removed during the loop still receives this link, and
        // one added during it does not.
        const auto current = listeners;
        for (const auto &listener : current)
            listener(link);
    }

private:
    int m_next = 1;
};

// Stand-ins for the three record types pages receive in their extras.
struct TestCredit {
    QString code;
    int amount = 0;
};
struct TestAccess {
    // Optional so that a record without an oid differs from one whose oid is an empty text.
    std::optional<QString> oid;
    QString state;
};
struct TestPhone {
    std::optional<QString> number;
    std::optional<QString> dialCode;
    std::optional<QString> isoCode;
};

inline std::optional<QString> optionalText(const QVariantMap &map, const char *key)
{
    // A missing key gives an invalid QVariant and so no value. A key that is present with an empty
    // text gives an optional holding that empty text.
    const QVariant value = map.value(QString::fromLatin1(key));
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

}  // namespace mirrow::test

Q_DECLARE_METATYPE(mirrow::test::TestCredit)
Q_DECLARE_METATYPE(mirrow::test::TestAccess)
Q_DECLARE_METATYPE(mirrow::test::TestPhone)

namespace mirrow::test {

// Registers the stand-ins under the tags of the real records, as the records' own code does.
inline void registerTestRecords()
{
    // Decoding is lenient: a missing code becomes an empty text, and a missing or non-numeric
    // amount becomes 0.
    app::registerRouteRecord(
        {app::kStoreCreditTag, QMetaType::fromType<TestCredit>(),
         [](const QVariant &v) -> QVariantMap {
             const auto c = v.value<TestCredit>();
             return {{"code", c.code}, {"amount", c.amount}};
         },
         [](const QVariantMap &m) {
             return QVariant::fromValue(TestCredit{m.value("code").toString(), m.value("amount").toInt()});
         },
         {}});
    app::registerRouteRecord(
        {app::kAccessTag, QMetaType::fromType<TestAccess>(),
         [](const QVariant &v) -> QVariantMap {
             const auto a = v.value<TestAccess>();
             // A record without an oid still writes the key, with an invalid value, which
             // optionalText() reads back as none.
             return {{"oid", a.oid ? QVariant(*a.oid) : QVariant()}, {"state", a.state}};
         },
         [](const QVariantMap &m) {
             // The state is lowercased only on the way back from the map, so a record holding PAID
             // is written as PAID and read as paid.
             return QVariant::fromValue(TestAccess{optionalText(m, "oid"), m.value("state").toString().toLower()});
         },
         {}});
    app::registerRouteRecord(
        {app::kPhoneNumberTag, QMetaType::fromType<TestPhone>(),
         [](const QVariant &v) -> QVariantMap {
             const auto p = v.value<TestPhone>();
             const auto text = [](const std::optional<QString> &t) { return t ? QVariant(*t) : QVariant(); };
             return {{"phoneNumber", text(p.number)}, {"dialCode", text(p.dialCode)}, {"isoCode", text(p.isoCode)}};
         },
         [](const QVariantMap &m) {
             return QVariant::fromValue(
                 TestPhone{optionalText(m, "phoneNumber"), optionalText(m, "dialCode"), optionalText(m, "isoCode")});
         },
         [](const QVariantMap &parameters) {
             // Builds the record from route parameters instead of an encoded map. The number is
             // called phone there and phoneNumber in the map, while the other two keys are the
             // same in both. The other two records leave this function empty.
             return QVariant::fromValue(TestPhone{optionalText(parameters, "phone"), optionalText(parameters, "dialCode"),
                                                  optionalText(parameters, "isoCode")});
         }});
}

}  // namespace mirrow::test
