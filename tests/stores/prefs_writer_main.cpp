#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "files/file_lock.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "plugins/plugins.h"

// A second process for the preferences file tests.
//   seed <path>:  stores one value of each kind and exits.
//   churn <path>: rewrites a large self-checking value again and again until it is killed, printing
//                 "written <n>" after each write has reached the disk.
//   hold <lock file>: takes the lock a store takes while it writes, prints "held" and waits to be killed.
//   vault-churn <folder>: like churn, in the encrypted secure-storage file of that folder.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3)
        return 2;
    const QString mode = arguments.at(1);
    if (mode == QLatin1String("hold")) {
        static auto lock = mirrow::files::FileLock::acquire(arguments.at(2), std::chrono::seconds(20));
        if (!lock)
            return 3;
        QTextStream(stdout) << "held" << Qt::endl;
        return application.exec();
    }
    if (mode == QLatin1String("vault-churn")) {
        auto storage = mirrow::host::createFileSecureStorage(arguments.at(2));
        auto churn = [storage]() -> QCoro::Task<> {
            QTextStream out(stdout);
            const QString filler(512 * 1024, QChar('v'));
            const mirrow::platform::SecureStorageOptions options{QStringLiteral("vesk_app_config_service"),
                                                                 mirrow::platform::SecureAccessibility::FirstUnlockThisDeviceOnly,
                                                                 false};
            for (qint64 n = 1;; ++n) {
                const QString mark = QString::number(n);
                co_await storage->write(QStringLiteral("blob"), mark + ':' + filler + ':' + mark, options);
                out << "written " << n << Qt::endl;
            }
        };
        QCoro::Task<> task;
        QTimer::singleShot(0, [&] { task = churn(); });
        return application.exec();
    }
    auto preferences = mirrow::host::createFilePreferences(arguments.at(2));

    auto run = [&]() -> QCoro::Task<> {
        co_await preferences->open();
        if (mode == QLatin1String("seed")) {
            // Built before the awaits: GCC 12 rejects braced lists inside a co_await expression.
            const QStringList bookmarks{QStringLiteral("https://a.test"), QStringLiteral("https://b.test")};
            const QList<QPair<QString, QVariant>> seeds{
                {QStringLiteral("privacyPolicyAgreed"), true},
                {QStringLiteral("langCode"), QStringLiteral("zh_hans")},
                {QStringLiteral("routeModePopupCount"), QVariant::fromValue<qint64>(9007199254740993LL)},
                {QStringLiteral("bookmarks"), bookmarks},
                {QStringLiteral("emptyText"), QString(QLatin1String(""))},
            };
            for (const auto &[key, value] : seeds)
                co_await preferences->setValue(key, value);
            QCoreApplication::exit(0);
            co_return;
        }
        QTextStream out(stdout);
        const QString filler(512 * 1024, QChar('x'));
        for (qint64 n = 1;; ++n) {
            const QString mark = QString::number(n);
            co_await preferences->setValue(QStringLiteral("blob"), mark + ':' + filler + ':' + mark);
            out << "written " << n << Qt::endl;
        }
    };
    QCoro::Task<> task;
    QTimer::singleShot(0, [&] { task = run(); });
    return application.exec();
}
