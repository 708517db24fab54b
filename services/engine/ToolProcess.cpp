#include "ToolProcess.h"

#include "engine/ToolProcessRegistry.h"

#include <csignal>
#include <utility>

#include <sys/prctl.h>
#include <unistd.h>

ToolProcess::ToolProcess(Input input, std::function<void()> childSetUp)
{
    // With an inherited stdin ffmpeg could stop on a stray "q" (and report
    // success) or sit at its overwrite prompt for ever.
    if (input == Input::none)
        setStandardInputFile(QProcess::nullDevice());
    // A tool must not outlive the application, however it ends (a crash, a
    // kill): the kernel kills the child when its parent dies.
    const pid_t parent = ::getpid();
    setChildProcessModifier([parent, childSetUp = std::move(childSetUp)] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the signal was armed.
        if (::getppid() != parent)
            ::_exit(127);
        if (childSetUp)
            childSetUp();
    });
    connect(this, &QProcess::stateChanged, this, [this](QProcess::ProcessState state) {
        if (state == QProcess::Starting)
            m_endReported = false;
        else if (state == QProcess::NotRunning)
            reportEnd();
    });
    connect(this, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            reportEnd();
    });
    ToolProcessRegistry::shared().add(this);
}

void ToolProcess::reportEnd()
{
    if (std::exchange(m_endReported, true))
        return;
    Q_EMIT ended();
}

ToolProcess::~ToolProcess()
{
    ToolProcessRegistry::shared().remove(this);
}

ToolProcess::Handle ToolProcess::make(Input input, std::function<void()> childSetUp)
{
    return Handle(new ToolProcess(input, std::move(childSetUp)));
}

void ToolProcess::stopNow()
{
    if (state() != QProcess::NotRunning)
        kill();
}

void ToolProcess::Release::operator()(ToolProcess* process) const
{
    process->stopNow();
    process->deleteWhenGone();
}

void ToolProcess::finishDetached(Handle process)
{
    process.release()->deleteWhenGone();
}

void ToolProcess::deleteWhenGone()
{
    // Whoever listened is gone; only the end matters now.
    disconnect();
    if (state() == QProcess::NotRunning) {
        delete this;
        return;
    }
    // QProcess's own destructor would block until the child has exited.
    connect(this, &QProcess::stateChanged, this, [this](QProcess::ProcessState now) {
        if (now == QProcess::NotRunning)
            deleteLater();
    });
}
