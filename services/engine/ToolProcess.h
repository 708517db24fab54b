#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A child tool process, set up the one way the application starts every tool:
// the null device as standard input unless the caller feeds it, a child that the
// kernel ends when the application dies however it dies, and a place in the
// quit-time registry for as long as the child lives. Nothing about it waits: a
// process that is dropped while its child runs stops the child (or lets it run
// to its end, when asked) and deletes itself once the child has gone.
// Lives on the main thread, like the registry that ends it at quit.
class ToolProcess : public QProcess {
    Q_OBJECT
public:
    // Drops a process without waiting: a running child is killed, and the
    // object goes once the child has exited.
    struct Release {
        void operator()(ToolProcess* process) const;
    };
    using Handle = std::unique_ptr<ToolProcess, Release>;

    enum class Input { none, fed };

    // `childSetUp` runs in the child just before exec, after the parent-death
    // signal is armed; it must only make system calls.
    static Handle make(Input input = Input::none, std::function<void()> childSetUp = {});

    // Ends the child at once (SIGKILL) without waiting for it; stateChanged()
    // and finished() follow from the event loop.
    void stopNow();

    // Lets the child run to its own end unwatched (an encoder finishing its
    // file); the object goes once it has exited. Quitting still ends it.
    static void finishDetached(Handle process);

    // The program could not be started (missing, not executable); its exit
    // code then reads 0.
    bool failedToStart() const { return error() == QProcess::FailedToStart; }
    // The child ran and exited by itself with status 0: not killed by a
    // signal, whatever its exit code says.
    bool succeeded() const
    {
        return !failedToStart() && exitStatus() == QProcess::NormalExit && exitCode() == 0;
    }

Q_SIGNALS:
    // Once per start: the child has exited or could not start. QProcess tells
    // a failed start by errorOccurred() and, not always, by stateChanged().
    void ended();

private:
    ToolProcess(Input input, std::function<void()> childSetUp);
    ~ToolProcess() override;

    // Deletes the object once its child has gone, from the event loop.
    void deleteWhenGone();
    void reportEnd();

    bool m_endReported = false;
};
