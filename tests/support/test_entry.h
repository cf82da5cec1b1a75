#pragma once
// The one entry of every test executable: a QApplication (widgets, timers, the event loop their coroutines
// run on), then every case. A crash says where it happened (the case, or the exit after the last one) and
// prints the stack, so a crash seen once on another machine can be read from its log.
#include <execinfo.h>
#include <openssl/crypto.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>

namespace mirrow::test::entry {

// Written before each case on the main thread; read only by the crash handler.
inline char g_where[512] = "before the first case";

inline void writeText(const char *text)
{
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

inline void onCrash(int signal)
{
    writeText("\n*** crashed (");
    writeText(strsignal(signal));
    writeText(") ");
    writeText(g_where);
    writeText("; the stack:\n");
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class WhereListener final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &info) override
    {
        std::snprintf(g_where, sizeof g_where, "in %s.%s", info.test_suite_name(), info.name());
    }
    void OnTestProgramEnd(const ::testing::UnitTest &) override
    {
        std::snprintf(g_where, sizeof g_where, "after the last case, on the way out");
    }
};

inline int run(int argc, char **argv)
{
    // As the program does: libcrypto keeps its state to the end, since threads Qt owns (a TLS handshake, a
    // pool's worker) can outlive the exit handlers. Only the first initialisation decides, so it comes first.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // backtrace() loads its unwinder on first use: load it now, not inside the handler.
    void *warmUp[1];
    backtrace(warmUp, 1);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signal, onCrash);
    // The cases' caches, settings and data stay in a folder of the run's own, removed at the end, never in
    // the home folder of whoever runs them (the picture caches would outlive the run and feed the next).
    QTemporaryDir folders;
    if (folders.isValid()) {
        for (const char *variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qputenv(variable, (folders.path() + QLatin1Char('/') + QLatin1String(variable)).toLocal8Bit());
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        ::testing::UnitTest::GetInstance()->listeners().Append(new WhereListener);
        status = RUN_ALL_TESTS();
    }
    std::snprintf(g_where, sizeof g_where, "after the application object was destroyed, on the way out");
    return status;
}

}  // namespace mirrow::test::entry
