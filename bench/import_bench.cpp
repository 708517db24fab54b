// Adds and imports generated short files through the window's view model:
// prints the import time with the files made ahead (as many at once as this
// machine has export slots) and one at a time, and the longest stretch the main
// thread is busy when 1,000 files are added at once.
//   import_bench [--files N] [--repeat R]
// Everything it writes (files, settings, logs) stays in a temporary folder.
#include "BenchClock.h"
#include "BenchOptions.h"
#include "GainViewModel.h"
#include "TavroDefaults.h"
#include "dialogs/TavroAlertVM.h"
#include "dialogs/TavroProgressVM.h"
#include "kept/TavroRecentFiles.h"
#include "transfer/TavroResourceLimiter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

QStringList words(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* word : list)
        result.append(QString::fromLatin1(word));
    return result;
}

bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                              QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-nostdin")} +
                      arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// `count` distinct short files, half of them MP3s with a cover picture (a third
// tool run when probed), half plain MP3s.
QList<QUrl> makeCorpus(const QString& folder, int count)
{
    const QString plain = QDir(folder).filePath(QStringLiteral("plain.mp3"));
    const QString cover = QDir(folder).filePath(QStringLiteral("cover.jpg"));
    const QString covered = QDir(folder).filePath(QStringLiteral("covered.mp3"));
    if (!ffmpeg(words({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2",
                       "-c:a", "libmp3lame", "-b:a", "192k"})
                << plain) ||
        !ffmpeg(words({"-f", "lavfi", "-i", "color=c=0x3366aa:s=500x500:d=1", "-frames:v", "1"}) << cover) ||
        !ffmpeg(QStringList{QStringLiteral("-i"), plain, QStringLiteral("-i"), cover} +
                    words({"-map", "0", "-map", "1", "-c:a", "copy", "-c:v", "copy", "-id3v2_version", "3",
                           "-disposition:v", "attached_pic"})
                << covered))
        return {};
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        const QString path =
            QDir(folder).filePath(QStringLiteral("track_%1.mp3").arg(i, 4, 10, QLatin1Char('0')));
        if (!QFile::copy(i % 2 ? covered : plain, path))
            return {};
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

// More names for the same files (hard links), so an add can name 1,000 files
// that exist without writing 1,000 files.
QList<QUrl> moreNames(const QString& folder, const QList<QUrl>& files, int count)
{
    QDir().mkpath(folder);
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        const QString path =
            QDir(folder).filePath(QStringLiteral("name_%1.mp3").arg(i, 4, 10, QLatin1Char('0')));
        const QByteArray source = QFile::encodeName(files[i % files.size()].toLocalFile());
        if (::link(source.constData(), QFile::encodeName(path).constData()) != 0)
            return {};
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

std::unique_ptr<GainViewModel> makeViewModel(TavroDefaults& defaults, int importWidth)
{
    return std::make_unique<GainViewModel>(GainViewModel::Services{nullptr, &defaults, {}, importWidth});
}

// Runs the event loop until the import's progress sheet closes.
void waitForImport(GainViewModel& vm)
{
    QEventLoop loop;
    QObject::connect(vm.progressVM(), &TavroProgressVM::isPresentedChanged, &loop, [&] {
        if (!vm.progressVM()->isPresented())
            loop.quit();
    });
    loop.exec();
}

// Seconds from add() to the end of the import; -1 when the import failed.
double timeImport(TavroDefaults& defaults, const QList<QUrl>& urls, int importWidth)
{
    auto vm = makeViewModel(defaults, importWidth);
    QElapsedTimer timer;
    timer.start();
    vm->add(urls);
    waitForImport(*vm);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (vm->alertVM()->isPresented()) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(vm->alertVM()->message()));
        return -1;
    }
    if (vm->mediaList().count() != urls.size()) {
        std::fprintf(stderr, "imported %lld of %lld files\n", qlonglong(vm->mediaList().count()),
                     qlonglong(urls.size()));
        return -1;
    }
    return seconds;
}

struct AddFigures {
    double addCall = 0;       // ms inside add()
    double longestGap = 0;    // ms, the longest the main thread did not get to a 1 ms timer
    double longestGapAt = 0;  // ms after the add began
    double longestGapCpu = 0; // ms of that gap the main thread spent running
    double longestBusy = 0;   // ms, the most CPU time the main thread used between two ticks
};

// add() of `urls` into a view model whose recent list is already full, with a
// 1 ms timer ticking on the main thread from before the add until the import
// has been running for a while; the import is then cancelled.
AddFigures timeAdd(TavroDefaults& defaults, const QList<QUrl>& urls)
{
    auto vm = makeViewModel(defaults, 0);
    AddFigures figures;
    QElapsedTimer clock;
    clock.start();
    struct Tick {
        qint64 wall;
        double cpu; // ms
    };
    std::vector<Tick> ticks;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ticks.push_back({clock.nsecsElapsed(), threadCpuMs()});
    });
    ticker.start(1);
    QEventLoop loop;
    qint64 addAt = 0;
    double addCpu = 0;
    QTimer::singleShot(200, [&] {
        addAt = clock.nsecsElapsed();
        addCpu = threadCpuMs();
        vm->add(urls);
        figures.addCall = double(clock.nsecsElapsed() - addAt) / 1e6;
    });
    QTimer::singleShot(1700, &loop, &QEventLoop::quit);
    loop.exec();
    ticker.stop();
    std::optional<Tick> previous;
    for (const Tick& tick : ticks) {
        if (previous && tick.wall > addAt) {
            const Tick from = previous->wall < addAt ? Tick{addAt, addCpu} : *previous;
            const double gap = double(tick.wall - from.wall) / 1e6;
            const double busy = tick.cpu - from.cpu;
            if (gap > figures.longestGap) {
                figures.longestGap = gap;
                figures.longestGapAt = double(from.wall - addAt) / 1e6;
                figures.longestGapCpu = busy;
            }
            figures.longestBusy = std::max(figures.longestBusy, busy);
        }
        previous = tick;
    }
    vm->cancel();
    waitForImport(*vm);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    // Settings, logs and temporary files of this run stay in one folder.
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        const QString folder = work.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    QCoreApplication app(argc, argv);
    int fileCount = 200;
    int repeat = 1;
    Bench::parseOptions(app, {{"files", "files imported", &fileCount}, {"repeat", "timed rounds", &repeat}});
    fileCount = std::max(1, fileCount);
    repeat = std::max(1, repeat);
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        std::fprintf(stderr, "ffmpeg not found\n");
        return 1;
    }

    const QString corpus = work.filePath(QStringLiteral("corpus"));
    QDir().mkpath(corpus);
    const QList<QUrl> files = makeCorpus(corpus, fileCount);
    if (files.isEmpty()) {
        std::fprintf(stderr, "could not make the corpus\n");
        return 1;
    }
    TavroDefaults defaults(work.filePath(QStringLiteral("settings.ini")));
    const int width = TavroResourceLimiter::defaultCount();
    std::printf("%d processors, %d files made ahead at once; load average %s\n", QThread::idealThreadCount(),
                width, qPrintable(loadAverage()));

    std::printf("import of %lld files (3 s MP3s, half with a cover):\n", qlonglong(files.size()));
    double ahead = 0;
    double oneByOne = 0;
    for (int round = 0; round < repeat; ++round) {
        // Alternate which goes first, so neither always meets a warm cache.
        const bool aheadFirst = round % 2 == 0;
        const double first = timeImport(defaults, files, aheadFirst ? width : 1);
        const double second = timeImport(defaults, files, aheadFirst ? 1 : width);
        if (first < 0 || second < 0)
            return 1;
        const double a = aheadFirst ? first : second;
        const double o = aheadFirst ? second : first;
        std::printf("  round %d: made ahead %.2f s, one at a time %.2f s (%.2fx); load average %s\n",
                    round + 1, a, o, o / a, qPrintable(loadAverage()));
        ahead += a;
        oneByOne += o;
    }
    std::printf("  all rounds: made ahead %.2f s, one at a time %.2f s, %.2fx faster\n", ahead, oneByOne,
                oneByOne / ahead);

    // The recent list is full (200 entries) after the imports above.
    const QList<QUrl> many = moreNames(work.filePath(QStringLiteral("names")), files, 1000);
    if (many.isEmpty()) {
        std::fprintf(stderr, "could not make the file names\n");
        return 1;
    }
    const AddFigures add = timeAdd(defaults, many);
    std::printf("add of %lld files: %.1f ms in add(); load average %s\n", qlonglong(many.size()), add.addCall,
                qPrintable(loadAverage()));
    std::printf(
        "  from the add until 1.5 s after (the import running): longest main-thread gap %.1f ms, %.0f ms "
        "after the add began, %.1f ms of it running; most main-thread CPU time between two 1 ms ticks "
        "%.1f ms\n",
        add.longestGap, add.longestGapAt, add.longestGapCpu, add.longestBusy);

    // For comparison: the same files added to the recent list one by one, each
    // add writing the settings.
    auto vm = makeViewModel(defaults, 0);
    QElapsedTimer timer;
    timer.start();
    for (const QUrl& url : many)
        vm->recentFiles()->add(url);
    std::printf("  the same 1,000 adds to the recent files one by one: %.0f ms\n",
                double(timer.nsecsElapsed()) / 1e6);
    return 0;
}
