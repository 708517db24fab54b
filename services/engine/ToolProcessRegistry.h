#pragma once

#include <QMutex>
#include <QSet>

class QProcess;

// The tool processes running right now. When the application quits, a
// coroutine waiting on a child is never resumed, so its process would outlive
// the application; the registry ends them instead.
class ToolProcessRegistry {
public:
    static ToolProcessRegistry& shared();

    void add(QProcess* process);
    void remove(QProcess* process);
    int count() const;

    // SIGTERM to every child, a short wait, then SIGKILL to the ones left.
    void terminateAll();

private:
    ToolProcessRegistry() = default;

    mutable QMutex m_mutex;
    QSet<QProcess*> m_processes;
    bool m_hooked = false;
};
