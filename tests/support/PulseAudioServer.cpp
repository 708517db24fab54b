/*
 * Runs a private PulseAudio daemon and an ffmpeg feeder as child processes for one test. start
 * checks for the tools, writes a startup script into a fresh temporary folder and launches the
 * daemon with it. It polls pactl until the daemon answers, and only then starts ffmpeg writing a
 * real-time sine into the pipe that the daemon reads as its microphone. A failing step calls stop,
 * which ends the feeder, then the daemon, and removes the folder; the destructor does the same.
 * The pactl helpers reach the daemon through the PULSE_SERVER address that start sets.
 */
#include "PulseAudioServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace TestSupport {

PulseAudioServer::~PulseAudioServer()
{
    // When nothing runs, both processes are skipped as NotRunning and resetting an empty folder
    // pointer does nothing.
    stop();
}

void PulseAudioServer::endWithParent()
{
    // Runs in the child: a crashed test must not leave a daemon behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

bool PulseAudioServer::start(QString* errorText)
{
    // Each failure appends the daemon's log so far to the message and tears down whatever was
    // started; start returns the lambda's false directly.
    auto fail = [&](const QString& message) {
        if (errorText)
            *errorText = message + QStringLiteral("\n") + log();
        stop();
        return false;
    };
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // pactl is required too, because the readiness loop and the module helpers run it.
    if (pulseaudio.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
        return fail(
            QStringLiteral("pulseaudio or pactl is not installed (packages pulseaudio, pulseaudio-utils)"));
    if (ffmpeg.isEmpty())
        return fail(QStringLiteral("ffmpeg is not installed"));

    // A fresh folder for each start holds the socket, pipe, script and log, so stop's reset
    // removes them all together.
    m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pulse-XXXXXX"));
    if (!m_folder->isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString folder = m_folder->path();
    const QString socket = folder + QStringLiteral("/native");
    const QString fifo = folder + QStringLiteral("/microphone.fifo");
    const QString script = folder + QStringLiteral("/test.pa");

    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write ") + script);
    // The script opens a unix socket with anonymous auth in the folder, a null sink as output and
    // a pipe source reading 48 kHz stereo s16le from the fifo. It makes both the defaults; the
    // feeder must write that same format.
    file.write(
        QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                       "load-module module-null-sink sink_name=tavro_test_output "
                       "sink_properties='device.description=\"%2\"'\n"
                       "load-module module-pipe-source source_name=tavro_test_microphone file=%3 "
                       "format=s16le rate=48000 channels=2 "
                       "source_properties='device.description=\"%4\"'\n"
                       // Something must always read the pipe: unread, it fills, the
                       // feeder blocks and afterwards catches up in a burst.
                       "load-module module-loopback source=tavro_test_microphone sink=tavro_test_output\n"
                       "set-default-sink tavro_test_output\n"
                       "set-default-source tavro_test_microphone\n")
            .arg(socket, QString::fromLatin1(outputName), fifo, QString::fromLatin1(microphoneName))
            .toUtf8());
    file.close();

    // Set in this process, so Qt Multimedia here and every pactl child started later inherit the
    // private daemon's address.
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toUtf8());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // XDG_RUNTIME_DIR is changed only for the daemon, putting its runtime files in the temporary
    // folder.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);

    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.setStandardInputFile(QProcess::nullDevice());
    // A file, not a pipe: an unread pipe would block the daemon once full.
    m_logPath = folder + QStringLiteral("/daemon.log");
    m_daemon.setStandardOutputFile(m_logPath);
    // The modifier runs in the child before pulseaudio is executed.
    m_daemon.setChildProcessModifier(&PulseAudioServer::endWithParent);
    // As root PulseAudio warns that it is meant for users, and runs all the same.
    m_daemon.start(pulseaudio, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                                QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                                QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                                QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), script});
    // -1 waits without limit; this only confirms that the program launched, not that it is ready.
    if (!m_daemon.waitForStarted(-1))
        return fail(QStringLiteral("pulseaudio did not start: ") + m_daemon.errorString());

    // pactl info succeeds once the daemon accepts clients; it is tried every 50 ms for up to 15
    // seconds, giving up early if the daemon has exited.
    const QDeadlineTimer deadline(15000);
    while (!pactl({QStringLiteral("info")})) {
        if (m_daemon.state() == QProcess::NotRunning)
            return fail(QStringLiteral("pulseaudio exited"));
        if (deadline.hasExpired())
            return fail(QStringLiteral("pulseaudio did not answer"));
        QThread::msleep(50);
    }

    // The feeder starts only after the daemon answers, so the microphone's pipe has been set up by
    // then.
    m_feeder.setStandardInputFile(QProcess::nullDevice());
    m_feeder.setStandardOutputFile(QProcess::nullDevice());
    m_feeder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_feeder.setChildProcessModifier(&PulseAudioServer::endWithParent);
    // -re paces the lavfi sine in real time, pan copies the mono tone into both channels to match
    // the 2-channel s16le 48 kHz source, and -y lets ffmpeg write to the existing fifo.
    m_feeder.start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                            QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-re"),
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=440:sample_rate=48000"), QStringLiteral("-af"),
                            QStringLiteral("pan=stereo|c0=c0|c1=c0"), QStringLiteral("-f"),
                            QStringLiteral("s16le"), QStringLiteral("-y"), fifo});
    if (!m_feeder.waitForStarted(-1))
        return fail(QStringLiteral("the microphone feeder did not start: ") + m_feeder.errorString());
    return true;
}

void PulseAudioServer::stop()
{
    // The feeder is ended before the daemon.
    for (QProcess* process : {&m_feeder, &m_daemon}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        // The feeder may sit in a write to the pipe, where it cannot act on a
        // polite request; it holds nothing worth a clean exit.
        if (process == &m_feeder)
            process->kill();
        else
            process->terminate();
        // Each process gets 5 seconds after its signal, then is killed and waited for without
        // limit, so it has ended before the folder is removed.
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(-1);
        }
    }
    // Removing the folder also deletes the log, so log() answers empty afterwards.
    m_folder.reset();
}

bool PulseAudioServer::pactl(const QStringList& arguments, QString* output) const
{
    // pactl is found on PATH and inherits PULSE_SERVER from start, so it talks to the private
    // daemon.
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("pactl"), arguments);
    // A pactl that hangs for 10 seconds counts as failure; it is killed and waited for before
    // returning.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(-1);
        return false;
    }
    // The output is filled even when pactl exits with an error.
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::optional<int> PulseAudioServer::loadModule(const QStringList& arguments) const
{
    QString output;
    // load-module prints the new module's index; output that is not an integer, such as empty
    // output, gives nullopt.
    if (!pactl(QStringList{QStringLiteral("load-module")} + arguments, &output))
        return std::nullopt;
    bool ok = false;
    const int index = output.toInt(&ok);
    return ok ? std::optional<int>(index) : std::nullopt;
}

bool PulseAudioServer::unloadModule(int index) const
{
    return pactl({QStringLiteral("unload-module"), QString::number(index)});
}

std::optional<int> PulseAudioServer::plugSource(const QString& sourceName, const QString& description) const
{
    // Example: plugSource("usb", "Desk Mic") loads module-sine-source with source_name=usb and
    // source_properties='device.description="Desk Mic"', which is why the description must hold no
    // quotes.
    return loadModule({QStringLiteral("module-sine-source"), QStringLiteral("source_name=") + sourceName,
                       QStringLiteral("source_properties='device.description=\"%1\"'").arg(description)});
}

QString PulseAudioServer::log() const
{
    // Empty before start has set a path, and after stop has removed the folder.
    QFile file(m_logPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace TestSupport
