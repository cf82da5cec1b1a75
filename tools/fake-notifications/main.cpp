// Plays the desktop's notification service on the session bus and prints every notification it is asked to
// show ("shown <id> <title>"). Commands, one a line on standard input: "click <id>" sends the service's
// ActionInvoked(<id>, "default"), as a click on the notification does; "awake" sends logind's
// PrepareForSleep(false) on the bus named by --sleep-bus, which stands in for the system bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace {

// QtDBus exports the slots under the interface named by Q_CLASSINFO and derives each method's
// D-Bus signature from its parameter types. Renaming a slot or changing a parameter type therefore
// breaks callers of the standard interface at run time, not at compile time.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public slots:
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &,
                const QStringList &actions, const QVariantMap &, int)
    {
        // Ids start at 1 because the counter is raised before use. The caller's second argument is
        // ignored, so a request to replace a notification also gets a fresh id.
        const uint id = ++m_last;
        std::printf("shown %u %s%s\n", id, summary.toUtf8().constData(),
                    actions.contains(QStringLiteral("default")) ? " (can be opened)" : "");
        // Standard output is fully buffered when it is a pipe, so without the flush a waiting
        // reader would not see the line.
        std::fflush(stdout);
        return id;
    }
    // Accepted so that callers get a reply; nothing is printed and no closing signal is sent.
    void CloseNotification(uint) {}
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }

private:
    uint m_last = 0;
};

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString sleepBusAddress;
    const QStringList arguments = app.arguments();
    // Stops one short of the end so that arguments[i + 1] exists. A trailing --sleep-bus without a
    // value is ignored, and the last of several wins.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("--sleep-bus"))
            sleepBusAddress = arguments[i + 1];

    QDBusConnection session = QDBusConnection::sessionBus();
    NotificationService service;
    // The object goes first, so that a client that sees the name appear can call it straight away.
    if (!session.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                QDBusConnection::ExportAllSlots) ||
        !session.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "fake-notifications: cannot own org.freedesktop.Notifications\n");
        return 1;
    }
    QDBusConnection sleepBus = QDBusConnection::connectToBus(sleepBusAddress, QStringLiteral("sleep"));
    // Without --sleep-bus the name is not requested, so the program can run with the session bus
    // alone.
    if (!sleepBusAddress.isEmpty() && !sleepBus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fprintf(stderr, "fake-notifications: cannot own org.freedesktop.login1 on %s\n",
                     sleepBusAddress.toUtf8().constData());
        return 1;
    }

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char line[256];
        // One byte stays free for the terminator written below. End of input or a read error ends
        // the program.
        const ssize_t length = ::read(STDIN_FILENO, line, sizeof(line) - 1);
        if (length <= 0) {
            app.quit();
            return;
        }
        line[length] = '\0';
        // One read may deliver several commands, which are run in order.
        for (const QString &command : QString::fromUtf8(line).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.value(0) == QLatin1String("click") && words.size() == 2) {
                QDBusMessage click = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                                QStringLiteral("org.freedesktop.Notifications"),
                                                                QStringLiteral("ActionInvoked"));
                // The id must go out as an unsigned integer, followed by the action key, to match
                // the signal's signature.
                click << words[1].toUInt() << QStringLiteral("default");
                session.send(click);
            } else if (words.value(0) == QLatin1String("awake")) {
                QDBusMessage awake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                                QStringLiteral("org.freedesktop.login1.Manager"),
                                                                QStringLiteral("PrepareForSleep"));
                // False means the system has resumed; logind sends true before it sleeps.
                awake << false;
                sleepBus.send(awake);
            }
            // Printed for unknown commands too, so whoever writes the commands can wait for one
            // answer per non-empty line.
            std::printf("done %s\n", command.toUtf8().constData());
            std::fflush(stdout);
        }
    });
    std::printf("fake-notifications ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "main.moc"
