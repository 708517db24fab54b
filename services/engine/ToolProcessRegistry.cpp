/*
 * Keeps a mutex-guarded set of live tool processes. The first add made while an application exists
 * hooks aboutToQuit to terminateAll. terminateAll asks every running child to stop, waits against
 * one shared deadline, kills the ones left, then waits briefly for each of them.
 */
#include "ToolProcessRegistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QProcess>

ToolProcessRegistry& ToolProcessRegistry::shared()
{
    // A function-local static is built on the first call, with thread-safe initialisation.
    static ToolProcessRegistry registry;
    return registry;
}

void ToolProcessRegistry::add(QProcess* process)
{
    QMutexLocker lock(&m_mutex);
    m_processes.insert(process);
    // m_hooked keeps the connection to one. An add made before the application exists leaves the
    // hook to a later add.
    if (!m_hooked && QCoreApplication::instance()) {
        m_hooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [] { ToolProcessRegistry::shared().terminateAll(); });
    }
}

void ToolProcessRegistry::remove(QProcess* process)
{
    QMutexLocker lock(&m_mutex);
    m_processes.remove(process);
}

int ToolProcessRegistry::count() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_processes.size());
}

void ToolProcessRegistry::terminateAll()
{
    QList<QProcess*> processes;
    {
        QMutexLocker lock(&m_mutex);
        // A copy is taken so that the lock is not held while waiting.
        processes = m_processes.values();
    }
    for (QProcess* p : processes)
        if (p->state() != QProcess::NotRunning)
            p->terminate();
    // Blocking is acceptable here: the application is going away.
    const QDeadlineTimer deadline(2000);
    // The waits share the remaining time, so together they last about two seconds. Once the
    // deadline has passed, each wait gets 0 ms and the child is killed.
    for (QProcess* p : processes)
        if (p->state() != QProcess::NotRunning &&
            !p->waitForFinished(static_cast<int>(deadline.remainingTime())))
            p->kill();
    for (QProcess* p : processes)
        if (p->state() != QProcess::NotRunning)
            p->waitForFinished(500);
}
