// Leaves in the program's folders (as the environment names them) what a returning user has behind them: a
// chosen node of the fake service's lists, and the region names the service gave at the earlier start, in
// the program's own encrypted secure storage.
//
//   seed_returning_user <type> <region> <region's English name>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTextStream>
#include <chrono>

#include "core/secure/secure_store.h"
#include "plugins/plugins.h"
#include "vpn/nodes/node.h"

using namespace mirrow;

namespace {

QCoro::Task<bool> seed(std::shared_ptr<app::SecureStore> store, QJsonObject selection, QJsonObject names)
{
    const bool node = co_await app::secureWrite(QStringLiteral("node"),
                                                QString::fromUtf8(QJsonDocument(selection).toJson()), 5, store);
    const bool regions = co_await app::secureWrite(QStringLiteral("remoteRegions"),
                                                   QString::fromUtf8(QJsonDocument(names).toJson()), 5, store);
    co_return node && regions;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The program's names, so the folders are its own.
    QCoreApplication::setApplicationName(QStringLiteral("MirrowVPN"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlark"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        QTextStream(stderr) << "usage: seed_returning_user <type> <region> <region's English name>\n";
        return 2;
    }
    const QString type = arguments[1], region = arguments[2], name = arguments[3];

    app::Node node;
    // The fake service's first node (its port is the service's own choice, which the start takes from the
    // service's list).
    node.id = QStringLiteral("1");
    node.type = type;
    node.region = region;
    node.ip = QStringLiteral("127.0.0.1");
    node.host = QStringLiteral("localhost");
    const QJsonObject selection{{QStringLiteral("type"), type}, {QStringLiteral("region"), region},
                                {QStringLiteral("selected"), app::nodeToJson(node)}};
    const QJsonObject names{{QStringLiteral("en"), QJsonObject{{region, name}}}};

    // The program's own store: the app id it has without a stored one, and its data folder's vault.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    auto store = std::make_shared<app::SecureStore>(app::secureServiceName(QStringLiteral("vesk")),
                                                    host::createFileSecureStorage(folder));
    bool done = false;
    bool stored = false;
    auto run = [&]() -> QCoro::Task<> {
        stored = co_await seed(store, selection, names);
        done = true;
        QCoreApplication::quit();
    };
    auto task = run();
    if (!done)
        application.exec();
    if (!stored) {
        QTextStream(stderr) << "seed_returning_user: the secure storage refused the values\n";
        return 1;
    }
    return 0;
}
