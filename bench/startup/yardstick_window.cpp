// The yardsticks of the start-up and at-rest benchmarks: a window of the program's size showing one word in a
// QLabel, so it pays for the font set-up and text shaping the program pays for its first text.
//
// Built twice. `startup_label_window` links Qt Widgets alone. `startup_floor_window` (MIRROW_LIBRARY_FLOOR)
// is the same window that first links and touches what the program needs before its first frame: Qt Network
// (an access manager), Qt D-Bus (the session bus), OpenSSL (one AES call through the engine, which loads the
// system's libcrypto as the program does) and the bundle's libApp.so (loaded and its entry looked up, never
// called); the start of the program costs at least that much before it does any work of its own.
//
// By default each ends right after its first frame ("<name>: first frame"); with --stay it prints
// "<name>: ready" after its first frame and waits, the yardstick for memory and processor time at rest.
//
//   startup_label_window [--stay]
//   startup_floor_window --app <folder holding libApp.so> [--stay]
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <time.h>
#include <unistd.h>
#include <utility>

#ifdef MIRROW_LIBRARY_FLOOR
#include <QDBusConnection>
#include <QDir>
#include <QLibrary>
#include <QNetworkAccessManager>

#include "crypto/aes_modes.h"
#include "engine.h"
#endif

namespace {

#ifdef MIRROW_LIBRARY_FLOOR
constexpr const char *kName = "floor window";

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// What the program has done before its first frame, beyond a window: false when a part is missing. Says on
// the error output what each part cost the thread.
bool touchLibraries(const QString &appFolder)
{
    double mark = threadCpuMs();
    const auto lap = [&mark] {
        const double now = threadCpuMs();
        return now - std::exchange(mark, now);
    };
    static QNetworkAccessManager network;
    const double networkMs = lap();
    // A program without a session bus goes on without one, and so does the yardstick.
    (void)QDBusConnection::sessionBus().isConnected();
    const double busMs = lap();
    const auto cipher = mirrow::engine::aes256Ctr(QByteArray(mirrow::engine::kAes256KeyBytes, '\1'),
                                                  QByteArray(mirrow::engine::kAesBlockBytes, '\2'),
                                                  QByteArrayLiteral("one secure value"));
    const double cipherMs = lap();
    // Kept loaded, as the program keeps its app library.
    static QLibrary app(QDir(appFolder).filePath(QStringLiteral("libApp.so")));
    if (!cipher || !app.load() || !app.resolve(mirrow::engine::kAppEntrySymbol)) {
        std::fprintf(stderr, "floor window: %s\n", cipher ? qPrintable(app.errorString()) : "no AES from libcrypto");
        return false;
    }
    std::fprintf(stderr, "floor window: processor ms of the network %.2f, the bus %.2f, AES %.2f, libApp.so %.2f\n",
                 networkMs, busMs, cipherMs, lap());
    return true;
}
#else
constexpr const char *kName = "label window";
#endif

class WordWindow final : public QLabel {
public:
    explicit WordWindow(bool stay) : QLabel(QStringLiteral("MirrowVPN")), m_stay(stay)
    {
        setAlignment(Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (m_painted)
            return;
        m_painted = true;
        // After this paint has reached the window, the same way the program's hook ends.
        QTimer::singleShot(0, [stay = m_stay] {
            std::printf("%s: %s\n", kName, stay ? "ready" : "first frame");
            std::fflush(stdout);
            if (!stay)
                ::_exit(0);
        });
    }

private:
    const bool m_stay;
    bool m_painted = false;
};

}  // namespace

int main(int argc, char **argv)
{
    bool stay = false;
    [[maybe_unused]] const char *appFolder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stay") == 0)
            stay = true;
        else if (std::strcmp(argv[i], "--app") == 0 && i + 1 < argc)
            appFolder = argv[++i];
    }
    QApplication application(argc, argv);
#ifdef MIRROW_LIBRARY_FLOOR
    if (!appFolder) {
        std::fputs("usage: startup_floor_window --app <folder holding libApp.so> [--stay]\n", stderr);
        return 2;
    }
    if (!touchLibraries(QString::fromLocal8Bit(appFolder)))
        return 1;
#endif
    WordWindow window(stay);
    window.setFixedSize(420, 720);
    window.show();
    return application.exec();
}
