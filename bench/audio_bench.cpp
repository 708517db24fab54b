// Times the main thread while the player plays and stops a file and the
// recorder stops and drops recordings, against a private sound server with a
// null output and a sine microphone. Prints, for each step, the longest stretch
// the main thread went without returning to the event loop, with the CPU time
// it spent in that stretch (on a loaded machine the rest is waiting for a core).
//   audio_bench [--repeat N]
// Needs pulseaudio, pactl and ffmpeg; keeps its files in a temporary folder.
#include "BenchClock.h"
#include "BenchOptions.h"
#include "PulseAudioServer.h"
#include "TestSupport.h"
#include "devices/TavroAudioDeviceMgr.h"
#include "playback/TavroAudioPlayerVM.h"
#include "recording/TavroAudioRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>

namespace {

struct Stretch {
    double wallMs = 0;
    double cpuMs = 0;    // CPU time within the longest stretch
    double maxCpuMs = 0; // the most CPU time of any stretch
};

// The gaps between two turns of the event loop: a zero timer fires at every
// turn, so a long gap is the main thread busy with one thing for that long.
class GapMeter : public QObject {
public:
    GapMeter()
    {
        m_tick.setInterval(0);
        connect(&m_tick, &QTimer::timeout, this, [this] { turn(); });
        m_tick.start();
    }
    // Starts a step; what the main thread does in `action` counts as one stretch.
    void begin(const std::string& step, const std::function<void()>& action)
    {
        m_step = step;
        m_clock.start();
        m_cpu = threadCpuMs();
        action();
    }
    void end() { m_step.clear(); }
    const std::map<std::string, Stretch>& longest() const { return m_longest; }

private:
    void turn()
    {
        const double cpu = threadCpuMs();
        if (!m_step.empty() && m_clock.isValid()) {
            Stretch& worst = m_longest[m_step];
            const double wall = m_clock.nsecsElapsed() / 1e6;
            if (wall > worst.wallMs) {
                worst.wallMs = wall;
                worst.cpuMs = cpu - m_cpu;
            }
            worst.maxCpuMs = std::max(worst.maxCpuMs, cpu - m_cpu);
        }
        m_clock.start();
        m_cpu = cpu;
    }

    QTimer m_tick;
    QElapsedTimer m_clock;
    double m_cpu = 0;
    std::string m_step;
    std::map<std::string, Stretch> m_longest;
};

bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void idle(int ms)
{
    waitFor([] { return false; }, ms);
}

int fail(const char* what)
{
    std::fprintf(stderr, "audio_bench: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int repeat = 10;
    Bench::parseOptions(app, {{"repeat", "recordings and playbacks to time", &repeat}});
    repeat = std::max(1, repeat);

    QTemporaryDir folder;
    TestSupport::PulseAudioServer server;
    QString error;
    if (!folder.isValid() || !server.start(&error))
        return fail(qPrintable(QStringLiteral("no sound server: ") + error));
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    if (!TestSupport::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=440:sample_rate=44100:duration=5"),
                              QStringLiteral("-ac"), QStringLiteral("2"), tone},
                             &error))
        return fail(qPrintable(error));
    const QString microphone = QLatin1String(TestSupport::PulseAudioServer::microphoneName);
    if (!waitFor([&] { return TavroAudioDeviceMgr::shared().device(microphone).has_value(); }))
        return fail("the test microphone did not appear");

    TavroAudioDeviceConfig config;
    config.selectedDeviceName = microphone;
    config.outputFormat.formatID = TavroFormatID::m4a;

    GapMeter gaps;
    // Warm-up: the audio system's first connection is made once per process.
    {
        TavroAudioPlayerVM warm;
        warm.play(QUrl::fromLocalFile(tone));
        waitFor([&] { return warm.state() == TavroAudioPlayer::State::playing; });
        warm.stop();
    }

    for (int i = 0; i < repeat; ++i) {
        TavroAudioPlayerVM viewModel;
        gaps.begin("play, until it plays", [&] { viewModel.play(QUrl::fromLocalFile(tone)); });
        if (!waitFor([&] { return viewModel.state() == TavroAudioPlayer::State::playing; }))
            return fail("the file did not start playing");
        idle(300);
        gaps.end();
        gaps.begin("stop of the player", [&] { viewModel.stop(); });
        idle(200);
        gaps.end();

        TavroAudioRecorder recorder;
        const QUrl take = QUrl::fromLocalFile(folder.filePath(QStringLiteral("take%1.m4a").arg(i)));
        recorder.start(config, take);
        if (!waitFor([&] { return recorder.recordedDuration() >= 1.0; }))
            return fail("nothing was recorded");
        gaps.begin("stop of a recording, until finished", [&] { recorder.stop(); });
        if (!waitFor([&] { return recorder.state() == TavroAudioRecorder::State::finished; }))
            return fail("the recording did not finish");
        gaps.end();

        // A recorder dropped while its encoder still runs.
        auto dropped = std::make_unique<TavroAudioRecorder>();
        dropped->start(config, QUrl::fromLocalFile(folder.filePath(QStringLiteral("dropped%1.m4a").arg(i))));
        if (!waitFor([&] { return dropped->recordedDuration() >= 1.0; }))
            return fail("nothing was recorded");
        gaps.begin("a recorder destroyed while recording", [&] { dropped.reset(); });
        idle(300);
        gaps.end();
    }

    std::printf("main thread, longest stretch without an event-loop turn, over %d rounds:\n", repeat);
    std::printf("  %-40s %10s %12s %14s\n", "", "wall", "its CPU", "most CPU");
    double worst = 0;
    for (const auto& [step, stretch] : gaps.longest()) {
        std::printf("  %-40s %7.2f ms %9.2f ms %11.2f ms\n", step.c_str(), stretch.wallMs, stretch.cpuMs,
                    stretch.maxCpuMs);
        worst = std::max(worst, stretch.wallMs);
    }
    std::printf("goal: no main-thread stretch over 16 ms: %s\n", worst <= 16 ? "ok" : "MISSED");
    server.stop();
    return 0;
}
