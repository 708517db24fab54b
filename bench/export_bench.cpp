// Times the main thread while real exports run: a list of 1,000 entries, each
// with its row view model, of which some real files are exported through ffmpeg,
// four at a time, into an output folder (or over their sources). Prints the
// longest stretch the main thread went without returning to the event loop, the
// CPU time it spent in that stretch, how many stretches took over 8 and 16 ms,
// and how long add() of 1,000 URLs took (it stores the recent files).
//   export_bench [--entries N] [--exports E] [--seconds S] [--slots K] [--replace 1]
// Keeps its settings, ledger, sources and outputs in a temporary folder.
#include "BenchClock.h"
#include "BenchFFmpeg.h"
#include "BenchHome.h"
#include "BenchOptions.h"
#include "GainItemVM.h"
#include "GainViewModel.h"
#include "TavroDefaults.h"
#include "dialogs/TavroProgressVM.h"
#include "kept/TavroOutputFolder.h"
#include "kept/TavroPartialFileLedger.h"
#include "transfer/TavroResourceLimiter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

// The run's settings with their defaults; parse() clamps each count to at least 1.
struct Options {
    int entries = 1000;
    int exports = 24;
    int seconds = 60;
    int atOnce = 4;
    bool replace = false;
};

// Reads the command-line options over the defaults, then clamps them: every count becomes at least
// 1, and exports is capped at entries. For example, --entries 10 --exports 24 yields 10 exports.
Options parse(const QCoreApplication& app)
{
    Options options;
    // The replace flag goes through an int, since the option table binds int targets; any nonzero
    // value turns replacing on.
    int replace = options.replace ? 1 : 0;
    Bench::parseOptions(app, {{"entries", "entries in the list", &options.entries},
                              {"exports", "entries exported", &options.exports},
                              {"seconds", "length of each source", &options.seconds},
                              {"slots", "exports run at once", &options.atOnce},
                              {"replace", "1: replace the sources, 0: write to a folder", &replace}});
    options.entries = std::max(1, options.entries);
    options.exports = std::max(1, options.exports);
    options.seconds = std::max(1, options.seconds);
    options.atOnce = std::max(1, options.atOnce);
    options.replace = replace != 0;
    // Exports index the first entries of the list, so there can't be more exports than entries.
    options.exports = std::min(options.exports, options.entries);
    return options;
}

// The calling thread's time spent runnable but not running (preempted), in ms,
// from the scheduler's statistics; 0 when the kernel keeps none.
double runQueueMs(int fd)
{
    char text[128] = {};
    // pread at offset 0 rereads the same open descriptor on each call, so the file isn't reopened
    // per tick. One byte of the buffer is left for the terminating zero.
    const ssize_t size = fd >= 0 ? ::pread(fd, text, sizeof text - 1, 0) : -1;
    if (size <= 0)
        return 0;
    unsigned long long onCpu = 0, waiting = 0;
    // The second number is divided by 1e6, so a waiting value of 2500000 gives 2.5 ms. If the text
    // doesn't parse as two numbers, the result is 0.
    return std::sscanf(text, "%llu %llu", &onCpu, &waiting) == 2 ? double(waiting) / 1e6 : 0;
}

// Gives an empty array when the file can't be opened; whitespace is trimmed from both ends.
QByteArray readProc(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// The gaps between two turns of the event loop, each with the main thread's
// CPU time in it: a long gap with little CPU is a wait (a file sync, a lock), not work.
// A watcher thread notes where the kernel has the main thread waiting during a long gap.
class GapMeter : public QObject {
public:
    // Takes the thread id of whoever constructs it, so it must be built on the main thread for the
    // task folder, the schedstat file and the timer to belong to that thread.
    GapMeter() : m_mainTask(QStringLiteral("/proc/self/task/%1/").arg(::syscall(SYS_gettid)))
    {
        m_schedstat =
            ::open(QFile::encodeName(m_mainTask + QStringLiteral("schedstat")).constData(), O_RDONLY);
        // A zero-interval timer fires once per pass of the event loop, so the time between two
        // firings is one stretch the loop spent away.
        m_tick.setInterval(0);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            const double cpu = threadCpuMs();
            const double queued = runQueueMs(m_schedstat);
            m_turns.fetch_add(1);
            // setMeasuring() invalidates the clock, so the first tick after a switch only restarts
            // it and records no gap.
            if (m_clock.isValid() && m_measuring) {
                const double ms = double(m_clock.nsecsElapsed()) / 1e6;
                m_gaps.push_back(ms);
                if (ms > m_longest) {
                    m_longest = ms;
                    // The CPU time of the stretch is the thread's CPU now less its CPU at the
                    // previous tick.
                    m_longestCpu = cpu - m_cpu;
                    m_longestQueued = queued - m_queued;
                    // The watcher thread writes m_currentWait, so it is only read under the mutex.
                    const QMutexLocker lock(&m_mutex);
                    m_longestWait = m_currentWait;
                }
                // What the application itself spent: the stretch less the time the
                // scheduler gave the processor to other processes.
                const double own = ms - (queued - m_queued);
                m_own.push_back(own);
                if (own > m_longestOwn) {
                    m_longestOwn = own;
                    m_longestOwnCpu = cpu - m_cpu;
                    const QMutexLocker lock(&m_mutex);
                    m_longestOwnWait = m_currentWait;
                }
            }
            // The baselines are renewed on every tick, measuring or not, so each stretch is
            // measured from the tick just before it.
            m_queued = queued;
            {
                const QMutexLocker lock(&m_mutex);
                // Clearing starts an empty wait record for the stretch that begins now.
                m_currentWait.clear();
            }
            m_clock.start();
            m_cpu = cpu;
        });
        m_tick.start();
        // Every 8 ms the watcher checks whether the tick count moved. If it didn't, the main
        // thread has been in one stretch for at least 8 ms, and the watcher samples where the
        // kernel has it waiting.
        m_watcher = std::thread([this] {
            while (!m_stop) {
                const quint64 turns = m_turns.load();
                std::this_thread::sleep_for(std::chrono::milliseconds(8));
                if (m_turns.load() != turns || !m_measuring)
                    continue;
                QByteArray where = readProc(m_mainTask + QStringLiteral("wchan"));
                const QByteArray stack = readProc(m_mainTask + QStringLiteral("stack"));
                if (!stack.isEmpty())
                    where += " | " + stack.split('\n').mid(0, 6).join(" < ");
                const QMutexLocker lock(&m_mutex);
                // A place already noted in this stretch isn't added again; new places are appended
                // with " ; ".
                if (!m_currentWait.contains(where))
                    m_currentWait += (m_currentWait.isEmpty() ? "" : " ; ") + where;
            }
        });
    }
    // Stops and joins the watcher before the members it reads are destroyed. The join can wait out
    // one 8 ms sleep.
    ~GapMeter() override
    {
        m_stop = true;
        m_watcher.join();
        if (m_schedstat >= 0)
            ::close(m_schedstat);
    }
    double longestQueued() const { return m_longestQueued; }
    QByteArray longestOwnWait() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_longestOwnWait;
    }
    double longestOwn() const { return m_longestOwn; }
    double longestOwnCpu() const { return m_longestOwnCpu; }
    // Counts own stretches strictly longer than ms.
    long ownOver(double ms) const
    {
        return long(std::count_if(m_own.begin(), m_own.end(), [&](double g) { return g > ms; }));
    }
    QByteArray longestWait() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_longestWait;
    }
    // Also drops the stretch that spans the switch, since the clock is invalidated.
    void setMeasuring(bool on)
    {
        m_measuring = on;
        m_clock.invalidate();
    }
    double longest() const { return m_longest; }
    double longestCpu() const { return m_longestCpu; }
    // Counts raw stretches strictly longer than ms.
    long over(double ms) const
    {
        return long(std::count_if(m_gaps.begin(), m_gaps.end(), [&](double g) { return g > ms; }));
    }
    // Sorts a copy in descending order through reverse iterators and keeps at most n, fewer if
    // fewer stretches were recorded.
    std::vector<double> worst(size_t n) const
    {
        std::vector<double> sorted = m_gaps;
        std::sort(sorted.rbegin(), sorted.rend());
        sorted.resize(std::min(n, sorted.size()));
        return sorted;
    }

private:
    QString m_mainTask;
    int m_schedstat = -1;
    double m_queued = 0;
    double m_longestQueued = 0;
    std::vector<double> m_own;
    double m_longestOwn = 0;
    double m_longestOwnCpu = 0;
    QTimer m_tick;
    QElapsedTimer m_clock;
    double m_cpu = 0;
    std::atomic<bool> m_measuring = false;
    std::atomic<bool> m_stop = false;
    std::atomic<quint64> m_turns = 0;
    mutable QMutex m_mutex;
    QByteArray m_currentWait; // first sample of the current stretch
    QByteArray m_longestWait;
    QByteArray m_longestOwnWait;
    std::thread m_watcher;
    std::vector<double> m_gaps;
    double m_longest = 0;
    double m_longestCpu = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const Bench::ThrowAwayHome home;
    QCoreApplication app(argc, argv);
    const Options options = parse(app);
    QDir(home.path()).mkpath(QStringLiteral("sources"));
    QDir(home.path()).mkpath(QStringLiteral("out"));

    // Sources: a stereo WAV and an MP3, copied under distinct names.
    const QString wav = home.filePath(QStringLiteral("tone.wav"));
    const QString mp3 = home.filePath(QStringLiteral("tone.mp3"));
    const QString tone =
        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(options.seconds);
    // First a stereo sine WAV lasting --seconds is made, then it is encoded to a 192k MP3. If
    // either run fails, the program exits with 1.
    if (!Bench::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), tone,
                        QStringLiteral("-ac"), QStringLiteral("2"), wav}) ||
        !Bench::ffmpeg({QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                        QStringLiteral("-b:a"), QStringLiteral("192k"), mp3})) {
        std::fprintf(stderr, "ffmpeg could not make the sources\n");
        return 1;
    }

    TavroDefaults defaults(home.filePath(QStringLiteral("settings.ini")));
    // The limiter is given the --slots count, and the ledger file lives in the temporary home.
    GainViewModel vm(GainViewModel::Services{
        std::make_shared<TavroResourceLimiter>(options.atOnce), &defaults,
        std::make_shared<TavroPartialFileLedger>(home.filePath(QStringLiteral("partial-files.json")))});
    vm.outDir()->setUrl(QUrl::fromLocalFile(home.filePath(QStringLiteral("out"))));
    vm.setReplaceOriginalFile(options.replace);

    // The real entries, probed and measured as an import does; the rest are copies
    // of them under names that are never exported.
    QList<GainItem> real;
    // Odd indexes copy the MP3 and even ones the WAV, under zero-padded names such as "track
    // 007.mp3".
    for (int i = 0; i < options.exports; ++i) {
        const QString source = i % 2 ? mp3 : wav;
        const QString path = home.filePath(QStringLiteral("sources/track %1.%2")
                                               .arg(i, 3, 10, QLatin1Char('0'))
                                               .arg(QFileInfo(source).suffix()));
        QFile::copy(source, path);
        // Blocks until makeItem finishes, so every real entry is ready before the list is filled.
        GainItem item = QCoro::waitFor(vm.makeItem(QUrl::fromLocalFile(path)));
        // Gain types cycle by index: ebu, rms, peak.
        item.config.type = i % 3 == 0 ? GainType::ebu : (i % 3 == 1 ? GainType::rms : GainType::peak);
        real.append(item);
    }
    QList<GainItem> items = real;
    // The filler entries copy the real items round-robin with a fresh id and a path whose file is
    // never created.
    for (int i = options.exports; i < options.entries; ++i) {
        GainItem item = real.at(i % real.size());
        item.id = QUuid::createUuid();
        item.fileURL = QUrl::fromLocalFile(home.filePath(QStringLiteral("sources/idle %1.wav").arg(i)));
        items.append(item);
    }
    vm.mediaList().append(items);
    // A row view model is made for every entry, so all of them exist while the exports run.
    QList<GainItemVM*> rows;
    for (const GainItem& item : std::as_const(items))
        rows.append(vm.gainItemVM(item.id));

    // add() of 1,000 URLs: the recent files are stored once; the import it starts is cancelled.
    {
        // A separate view model with one slot shares the ledger, so the timed add() doesn't touch
        // the main list.
        GainViewModel adder(
            GainViewModel::Services{std::make_shared<TavroResourceLimiter>(1), &defaults, vm.partialFiles()});
        QList<QUrl> urls;
        for (int i = 0; i < 1000; ++i)
            urls.append(QUrl::fromLocalFile(home.filePath(QStringLiteral("elsewhere/file %1.mp3").arg(i))));
        QElapsedTimer timer;
        timer.start();
        adder.add(urls);
        const double addMs = double(timer.nsecsElapsed()) / 1e6;
        adder.cancel();
        std::printf("add() of 1000 URLs: %.2f ms\n", addMs);
        QElapsedTimer settle;
        settle.start();
        // Pumps events for up to 3 s, in 50 ms slices, until the cancelled import's progress sheet
        // closes.
        while (adder.progressVM()->isPresented() && settle.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    // Made after the add() timing, so that work isn't counted. Its timer runs from here, but gaps
    // are recorded only once measuring is on.
    GapMeter gaps;
    QElapsedTimer wall;
    double startMs = 0;
    // After 300 ms in the event loop, measuring turns on and every export starts inside this one
    // callback, whose duration is kept as startMs.
    QTimer::singleShot(300, [&] {
        gaps.setMeasuring(true);
        wall.start();
        QElapsedTimer starting;
        starting.start();
        for (int i = 0; i < options.exports; ++i)
            rows.at(i)->start();
        startMs = double(starting.nsecsElapsed()) / 1e6;
    });
    QTimer done;
    done.setInterval(50);
    int finished = 0;
    // Polls every 50 ms. Until the exports have started, wall is invalid and nothing is counted.
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (!wall.isValid())
            return;
        finished = 0;
        for (int i = 0; i < options.exports; ++i)
            if (const auto item = rows.at(i)->item(); item && item->state == TavroTaskState::complete)
                ++finished;
        // The app quits only when every export is complete. Any export that never reaches complete
        // leaves the run to the 20-minute timer at the next singleShot.
        if (finished == options.exports)
            app.quit();
    });
    done.start();
    QTimer::singleShot(20 * 60 * 1000, &app, [&] { app.quit(); });
    app.exec();
    // Measuring stops before the figures are read, so the shutdown isn't counted.
    gaps.setMeasuring(false);

    int failed = 0;
    for (int i = 0; i < options.exports; ++i)
        if (const auto item = rows.at(i)->item(); item && item->errorMessage) {
            // Every failure is counted, but only the first error message is printed.
            if (failed++ == 0)
                std::fprintf(stderr, "export failed: %s\n", qPrintable(*item->errorMessage));
        }
    std::printf("%d entries with their row view models; %d exports of %d s sources (%s), %d at once, "
                "in %.1f s; %d failed\n",
                options.entries, options.exports, options.seconds,
                options.replace ? "replacing" : "into a folder", options.atOnce,
                wall.isValid() ? double(wall.nsecsElapsed()) / 1e9 : 0.0, failed);
    std::printf("starting all %d exports at once took %.2f ms (one turn of the event loop)\n",
                options.exports, startMs);
    std::printf("longest main-thread stretch: %.2f ms, of which %.2f ms on the CPU and %.2f ms preempted\n",
                gaps.longest(), gaps.longestCpu(), gaps.longestQueued());
    if (!gaps.longestWait().isEmpty())
        std::printf("the main thread in it waited in: %s\n", gaps.longestWait().constData());
    QStringList worst;
    for (double ms : gaps.worst(5))
        worst << QString::number(ms, 'f', 2);
    std::printf("the five longest: %s ms; %ld over 8 ms, %ld over 16 ms\n", qPrintable(worst.join(u", ")),
                gaps.over(8), gaps.over(16));
    std::printf(
        "less the time preempted: longest %.2f ms (%.2f ms on the CPU); %ld over 8 ms, %ld over 16 ms\n",
        gaps.longestOwn(), gaps.longestOwnCpu(), gaps.ownOver(8), gaps.ownOver(16));
    if (!gaps.longestOwnWait().isEmpty())
        std::printf("the main thread in it waited in: %s\n", gaps.longestOwnWait().constData());
    std::printf("load average at the end: %s\n", readProc(QStringLiteral("/proc/loadavg")).constData());
    // The goal is judged on the raw longest stretch, preemption included.
    std::printf("goal: no main-thread stretch over 16 ms: %s\n", gaps.longest() <= 16 ? "ok" : "MISSED");
    // The exit code is 0 only when every export completed.
    return finished == options.exports ? 0 : 1;
}
