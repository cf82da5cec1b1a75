/*
 * Creates the shared thread lazily under a mutex, so two racing first callers get the same one.
 */
#include "xpc_queue.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

namespace mirrow::host::xpc {
namespace {

QMutex g_mutex;
QThread *g_thread = nullptr;

void stopQueue()
{
    QMutexLocker lock(&g_mutex);
    if (!g_thread)
        return;
    g_thread->quit();
    // Deleting a QThread that still runs aborts the program, so its event loop must have ended
    // first.
    g_thread->wait();
    delete g_thread;
    g_thread = nullptr;
}

}  // namespace

QThread *xpcQueue()
{
    QMutexLocker lock(&g_mutex);
    if (!g_thread) {
        g_thread = new QThread;
        g_thread->setObjectName(QStringLiteral("xpc-queue"));
        g_thread->start();
        qAddPostRoutine(stopQueue);
    }
    return g_thread;
}

}  // namespace mirrow::host::xpc
