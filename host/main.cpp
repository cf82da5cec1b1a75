#include <QApplication>
#include <QTextStream>
#include <QThreadPool>

#include "allocator_arenas.h"
#include "app_delegate.h"
#include "core/core_library.h"
#include "crypto/openssl_lifetime.h"
#include "driver_uninstall.h"
#include "main_window.h"
#include "plugins/plugins.h"

int main(int argc, char **argv)
{
    mirrow::engine::limitAllocatorArenas();
    // Before anything reaches OpenSSL: Qt's network threads may still be in a TLS handshake at a quit.
    mirrow::engine::keepOpenSslUntilProcessEnd();
    // Runs before anything else loads (no window, no core library) and always ends the process well.
    if (mirrow::engine::wantsDriverUninstall(argc, argv)) {
        mirrow::engine::uninstallDriverFrom(mirrow::engine::executableFolderOfProcess());
        return 0;
    }
    // A later launch was handed to the running program by the MirrowVPN entry before this process became
    // the full program, so here the program starts.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MirrowVPN"));
    QApplication::setOrganizationName(QStringLiteral("Quenlark"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);

    // The core library is required: without it there is no tunnel to drive.
    auto &core = mirrow::host::CoreLibrary::shared();
    if (!core.load(mirrow::host::CoreLibrary::bundledPath(QCoreApplication::applicationDirPath()))) {
        QTextStream(stderr) << "MirrowVPN: cannot load the VPN core library: " << core.errorText() << "\n";
        return 1;
    }

    mirrow::host::AppDelegate delegate;
    mirrow::host::quitOnTerminationSignals(&delegate);
    mirrow::host::MainWindow window;
    QString error;
    if (!window.awakeFromNib(arguments, &error)) {
        QTextStream(stderr) << "MirrowVPN: cannot start the app: " << error << "\n";
        return 1;
    }
    // The app may have ended the process's work already (for example a driver uninstall).
    if (QCoreApplication::closingDown())
        return 0;
    window.showWithContent();
    const int status = application.exec();
    // Work still running on the shared pool (a picture being drawn at a quit during the start) may use the
    // application's fonts and screens: it ends before the application object goes, not after.
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
