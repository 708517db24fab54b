// Times the application's batch of EBU exports, started from its rows as a user
// starts them, against bare ffmpeg running the same command lines at the same
// parallelism (xargs -P), side by side in one run, and prints app time / bare
// ffmpeg time, in wall time and in the CPU time of each side with its tools
// (which other load on the machine hardly moves). With --sequential 1 it also
// times the bare command lines one after another.
//   batch_bench [--exports 24] [--seconds 60] [--slots 4] [--repeat 1] [--replace 0] [--sequential 0]
// Keeps its settings, ledger, sources and outputs in a temporary folder.
#include "BenchFFmpeg.h"
#include "BenchHome.h"
#include "BenchOptions.h"
#include "BenchTask.h"
#include "GainItemVM.h"
#include "GainViewModel.h"
#include "TavroDefaults.h"
#include "engine/FFMpegService.h"
#include "kept/TavroOutputFolder.h"
#include "kept/TavroPartialFileLedger.h"
#include "transfer/TavroResourceLimiter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <memory>
#include <sys/resource.h>

namespace {

struct Options {
    int exports = 24;
    int seconds = 60;
    int atOnce = 4;
    int repeat = 1;
    bool replace = false;
    bool sequential = false;
};

Options parse(const QCoreApplication& app)
{
    Options options;
    int replace = 0;
    int sequential = 0;
    Bench::parseOptions(app,
                        {{"exports", "EBU exports in the batch", &options.exports},
                         {"seconds", "length of each source", &options.seconds},
                         {"slots", "exports run at once", &options.atOnce},
                         {"repeat", "timed rounds", &options.repeat},
                         {"replace", "1: the application replaces its sources", &replace},
                         {"sequential", "1: also time bare ffmpeg one file after another", &sequential}});
    options.exports = std::max(1, options.exports);
    options.seconds = std::max(1, options.seconds);
    options.atOnce = std::max(1, options.atOnce);
    options.repeat = std::max(1, options.repeat);
    options.replace = replace != 0;
    options.sequential = sequential != 0;
    return options;
}

// User and system time of this process alone (`who` RUSAGE_SELF), or of every
// tool it has waited for (RUSAGE_CHILDREN), in seconds.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    double total = 0;
    for (const timeval& t : {usage.ru_utime, usage.ru_stime})
        total += double(t.tv_sec) + double(t.tv_usec) / 1e6;
    return total;
}

// Wall and CPU seconds of one side of a round; `own`: the part this process spent.
struct Timing {
    double wall = 0;
    double cpu = 0;
    double own = 0;
};

template <typename Run> Timing timed(Run&& run)
{
    const double own = cpuSeconds(RUSAGE_SELF);
    const double tools = cpuSeconds(RUSAGE_CHILDREN);
    Timing timing;
    timing.wall = run();
    timing.own = cpuSeconds(RUSAGE_SELF) - own;
    timing.cpu = timing.own + cpuSeconds(RUSAGE_CHILDREN) - tools;
    return timing;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One export as the application runs it: its source, as imported, and pass 1's result.
struct Export {
    GainItem item;
    FFMpegService::MeasuredLoudness measured;
};

// Copies of the sources under distinct names in `folder`, one per export.
QList<QString> copySources(const QStringList& sources, int count, const QString& folder)
{
    QDir().mkpath(folder);
    QList<QString> copies;
    for (int i = 0; i < count; ++i) {
        const QString source = sources.at(i % sources.size());
        const QString copy = QDir(folder).filePath(
            QStringLiteral("track %1.%2").arg(i, 3, 10, QLatin1Char('0')).arg(QFileInfo(source).suffix()));
        QFile::copy(source, copy);
        copies << copy;
    }
    return copies;
}

// Wall time of the application's batch: every row started at once, `slots` at a time.
// A batch still running after 20 minutes is stopped and `hung` set.
double runApp(const QList<Export>& exports, const QList<QString>& sources, const QString& folder,
              const QString& home, const Options& options, TavroDefaults& defaults, int* failed, bool* hung)
{
    QDir().mkpath(folder);
    GainViewModel vm(GainViewModel::Services{
        std::make_shared<TavroResourceLimiter>(options.atOnce), &defaults,
        std::make_shared<TavroPartialFileLedger>(QDir(home).filePath(QStringLiteral("partial-files.json")))});
    vm.outDir()->setUrl(QUrl::fromLocalFile(folder));
    vm.setReplaceOriginalFile(options.replace);
    QList<GainItem> items;
    for (qsizetype i = 0; i < exports.size(); ++i) {
        GainItem item = exports.at(i).item;
        item.id = QUuid::createUuid();
        item.fileURL = QUrl::fromLocalFile(sources.at(i));
        item.displayTitle = QFileInfo(sources.at(i)).completeBaseName();
        items << item;
    }
    vm.mediaList().append(items);
    QList<GainItemVM*> rows;
    for (const GainItem& item : std::as_const(items))
        rows << vm.gainItemVM(item.id);

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        for (GainItemVM* row : std::as_const(rows))
            if (const auto item = row->item(); !item || item->state != TavroTaskState::complete)
                return;
        loop.quit();
    });
    QElapsedTimer wall;
    wall.start();
    for (GainItemVM* row : std::as_const(rows))
        row->start();
    poll.start();
    QTimer::singleShot(20 * 60 * 1000, &loop, [&] {
        *hung = true;
        loop.quit();
    });
    loop.exec();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    if (*hung) {
        int unfinished = 0;
        for (GainItemVM* row : std::as_const(rows))
            if (const auto item = row->item(); !item || item->state != TavroTaskState::complete) {
                ++unfinished;
                row->stop();
            }
        // The stopped exports wind down before the view model goes.
        QElapsedTimer stopping;
        stopping.start();
        while (vm.isProcessing() && stopping.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::fprintf(stderr, "the batch had not ended after 20 minutes: %d of %lld exports unfinished\n",
                     unfinished, static_cast<long long>(rows.size()));
        ++*failed;
        return seconds;
    }
    for (GainItemVM* row : std::as_const(rows))
        if (const auto item = row->item(); item && item->errorMessage) {
            if ((*failed)++ == 0)
                std::fprintf(stderr, "export failed: %s\n", qPrintable(*item->errorMessage));
        }
    return seconds;
}

// Wall time of the same two passes per export from a shell, `jobs` at once.
double runBare(const QList<Export>& exports, const QString& folder, const QString& scripts, int jobs,
               int* failed)
{
    QDir().mkpath(folder);
    QList<QList<QStringList>> runs;
    for (qsizetype i = 0; i < exports.size(); ++i) {
        const Export& one = exports.at(i);
        const QUrl input = one.item.fileURL;
        const QUrl output = QUrl::fromLocalFile(QDir(folder).filePath(
            QStringLiteral("%1 %2").arg(i).arg(QFileInfo(input.toLocalFile()).fileName())));
        const TavroLoudnessSettings target = one.item.config.outputLoudness;
        runs << QList<QStringList>{
            FFMpegService::measureLoudnessArguments(input, target),
            FFMpegService::applyLoudnormArguments(input, one.item.mediaInfo, one.measured, output, target)};
    }
    const Bench::ShellTiming timing = Bench::runInShell(runs, scripts, jobs);
    if (timing.failed) {
        ++*failed;
        std::fprintf(stderr, "some bare ffmpeg runs failed (see %s)\n", qPrintable(scripts));
    }
    return timing.seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const Bench::ThrowAwayHome home;
    QCoreApplication app(argc, argv);
    const Options options = parse(app);

    // Music-like sources: pink noise as FLAC and as a 192 kb/s MP3 with a cover,
    // taken in turn.
    const QString flac = home.filePath(QStringLiteral("noise.flac"));
    const QString mp3 = home.filePath(QStringLiteral("noise.mp3"));
    const QString cover = home.filePath(QStringLiteral("cover.jpg"));
    const QString noise =
        QStringLiteral("anoisesrc=color=pink:amplitude=0.25:seed=7:sample_rate=44100:duration=%1")
            .arg(options.seconds);
    if (!Bench::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), noise,
                        QStringLiteral("-ac"), QStringLiteral("2"), flac}) ||
        !Bench::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("color=c=0x3366aa:s=600x600:d=1"), QStringLiteral("-frames:v"),
                        QStringLiteral("1"), cover}) ||
        !Bench::ffmpeg({QStringLiteral("-i"), flac, QStringLiteral("-i"), cover, QStringLiteral("-map"),
                        QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                        QStringLiteral("-b:a"), QStringLiteral("192k"), QStringLiteral("-c:v"),
                        QStringLiteral("copy"), QStringLiteral("-id3v2_version"), QStringLiteral("3"),
                        QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"), mp3})) {
        std::fprintf(stderr, "ffmpeg could not make the sources\n");
        return 1;
    }

    // Imported as the application imports, and pass 1 run once for the bare
    // side's pass 2, untimed.
    TavroDefaults defaults(home.filePath(QStringLiteral("settings.ini")));
    QList<Export> exports;
    {
        GainViewModel importer(GainViewModel::Services{std::make_shared<TavroResourceLimiter>(1), &defaults});
        QList<Export> distinct;
        for (const QString& source : {flac, mp3}) {
            Export one;
            try {
                one.item = Bench::await(importer.makeItem(QUrl::fromLocalFile(source)));
                one.item.config.type = GainType::ebu;
                one.measured = Bench::await(
                    FFMpegService::measureLoudness(one.item.fileURL, {}, one.item.config.outputLoudness));
            } catch (...) {
                std::fprintf(stderr, "could not import %s\n", qPrintable(source));
                return 1;
            }
            distinct << one;
        }
        for (int i = 0; i < options.exports; ++i)
            exports << distinct.at(i % distinct.size());
    }

    std::printf(
        "%d EBU exports of %d s sources (FLAC, and MP3 with a cover, in turn), %d at once, %s; %d round(s)\n",
        options.exports, options.seconds, options.atOnce,
        options.replace ? "the application replacing its sources" : "into an output folder", options.repeat);
    std::printf("%-6s %10s %10s %10s   %10s %10s %10s\n", "round", "app s", "ffmpeg s", "app/ffmpeg",
                "app cpu s", "ffmpeg cpu", "app/ffmpeg");
    Timing appTotal;
    Timing bareTotal;
    std::vector<double> wallRatios;
    std::vector<double> cpuRatios;
    int failed = 0;
    bool hung = false;
    for (int round = 0; round < options.repeat; ++round) {
        const QString base = home.filePath(QStringLiteral("round-%1").arg(round));
        const QList<QString> sources =
            copySources({flac, mp3}, options.exports, base + QStringLiteral("/sources"));
        Timing appSide;
        Timing bareSide;
        const auto appRun = [&] {
            appSide = timed([&] {
                return runApp(exports, sources, base + QStringLiteral("/app"), home.path(), options, defaults,
                              &failed, &hung);
            });
        };
        const auto bareRun = [&] {
            bareSide = timed([&] {
                return runBare(exports, base + QStringLiteral("/ffmpeg"), base + QStringLiteral("/scripts"),
                               options.atOnce, &failed);
            });
        };
        // Alternate which side goes first, so neither always meets a warm cache.
        if (round % 2 == 0) {
            appRun();
            if (!hung)
                bareRun();
        } else {
            bareRun();
            appRun();
        }
        if (hung)
            return 1;
        appTotal.wall += appSide.wall;
        appTotal.cpu += appSide.cpu;
        appTotal.own += appSide.own;
        bareTotal.wall += bareSide.wall;
        bareTotal.cpu += bareSide.cpu;
        wallRatios.push_back(appSide.wall / bareSide.wall);
        cpuRatios.push_back(appSide.cpu / bareSide.cpu);
        std::printf("%-6d %10.2f %10.2f %10.3f   %10.2f %10.2f %10.3f\n", round + 1, appSide.wall,
                    bareSide.wall, wallRatios.back(), appSide.cpu, bareSide.cpu, cpuRatios.back());
        std::fflush(stdout);
        QDir(base).removeRecursively();
    }
    std::printf("%-6s %10.2f %10.2f %10.3f   %10.2f %10.2f %10.3f\n", "all", appTotal.wall, bareTotal.wall,
                appTotal.wall / bareTotal.wall, appTotal.cpu, bareTotal.cpu, appTotal.cpu / bareTotal.cpu);
    std::printf("%-6s %10s %10s %10.3f   %10s %10s %10.3f\n", "median", "", "", median(wallRatios), "", "",
                median(cpuRatios));
    std::printf("the application's own CPU time (in the app cpu column): %.2f s\n", appTotal.own);
    if (options.sequential) {
        const QString base = home.filePath(QStringLiteral("sequential"));
        const double seconds =
            runBare(exports, base + QStringLiteral("/ffmpeg"), base + QStringLiteral("/scripts"), 1, &failed);
        std::printf("bare ffmpeg one file after another: %.2f s; the batch is %.2f times faster\n", seconds,
                    seconds / (appTotal.wall / options.repeat));
    }
    if (failed > 0)
        std::fprintf(stderr, "%d failure(s)\n", failed);
    return failed > 0 ? 1 : 0;
}
