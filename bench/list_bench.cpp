// Times what the window's list costs the main thread with many covered entries:
// one progress write, applying settings to all entries and removing half of them,
// with every row view model made and a row-like reader on each. Prints the median
// and worst time of each and the resident memory.
//   list_bench [--entries N] [--cover-kb K] [--writes W] [--repeat R]
#include "BenchMemory.h"
#include "BenchOptions.h"
#include "GainItemVM.h"
#include "GainViewModel.h"
#include "TavroDefaults.h"
#include "TavroListModel.h"
#include "transfer/TavroResourceLimiter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Options {
    int entries = 1000;
    int coverKB = 300;
    int writes = 2000;
    int repeat = 5;
};

Options parse(const QCoreApplication& app)
{
    Options options;
    Bench::parseOptions(app, {{"entries", "entries in the list", &options.entries},
                              {"cover-kb", "kilobytes of each entry's cover", &options.coverKB},
                              {"writes", "progress updates timed", &options.writes},
                              {"repeat", "timed rounds", &options.repeat}});
    return options;
}

// A cover of its own for each entry, as probing each file gives.
QByteArray cover(int kilobytes)
{
    QByteArray bytes(kilobytes * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

GainItem entry(int index, int coverKB)
{
    TavroMediaInfo info;
    TavroStreamInfo audio;
    audio.type = TavroStreamType::audio;
    audio.codecName = QStringLiteral("mp3");
    info.streams = {audio};
    info.format.duration = 240;
    info.format.tags = {{QStringLiteral("title"), QStringLiteral("Track %1").arg(index)}};
    info.artwork = cover(coverKB);
    TavroVolumeMeasure measure;
    measure.mean = -18.5f;
    measure.max = -0.5f;
    return GainItem(
        QUrl::fromLocalFile(QStringLiteral("/music/album %1/track %2.mp3").arg(index / 12).arg(index)), info,
        measure);
}

struct Timing {
    std::vector<double> ms;
    void add(const QElapsedTimer& timer) { ms.push_back(timer.nsecsElapsed() / 1e6); }
    double median()
    {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[ms.size() / 2];
    }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

void report(const char* what, Timing& timing, double medianGoal, double worstGoal)
{
    const double median = timing.median();
    const double worst = timing.worst();
    std::printf("%-28s median %9.3f ms  worst %9.3f ms  (%zu runs; goal %.1f / %.1f ms) %s\n", what, median,
                worst, timing.ms.size(), medianGoal, worstGoal,
                median < medianGoal && worst < worstGoal ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parse(app);
    QTemporaryDir settingsDir;
    TavroDefaults defaults(settingsDir.filePath(QStringLiteral("settings.ini")));
    GainViewModel vm(GainViewModel::Services{std::make_shared<TavroResourceLimiter>(4), &defaults});
    TavroList<GainItem>& list = vm.mediaList();
    TavroListModel model(vm.mediaListObject()); // what the window's list view follows

    QList<GainItem> items;
    for (int i = 0; i < options.entries; ++i)
        items.append(entry(i, options.coverKB));
    list.append(items);
    items.clear();

    // Every row made and read as its view would whenever it is told of a change.
    qint64 rowReads = 0;
    qint64 sink = 0; // keeps the reads from being left out
    const auto connectRow = [&](GainItemVM* row) {
        QObject::connect(row, &GainItemVM::changed, &app, [row, &rowReads, &sink] {
            const QString texts = row->title() + row->configText() + row->errorMessage();
            sink +=
                texts.size() + int(row->state()) + qint64(row->progress() * 100) + (row->isIdle() ? 1 : 0);
            ++rowReads;
        });
    };
    for (const GainItem& item : list.items())
        connectRow(vm.gainItemVM(item.id));
    std::printf("%d entries, %d KB cover each; resident after setup %.1f MiB\n", options.entries,
                options.coverKB, memoryMiB("VmRSS"));

    // Progress writes: four exports at spread rows, each writing its whole copy back.
    Timing progress;
    {
        QList<GainItem> running;
        for (int k = 0; k < 4; ++k) {
            GainItem copy = list.items().at((k * 2 + 1) * options.entries / 8);
            copy.state = TavroTaskState::processing;
            list.update(copy);
            running.append(copy);
        }
        const qint64 readsBefore = rowReads;
        for (int w = 0; w < options.writes; ++w) {
            GainItem& copy = running[w % running.size()];
            copy.progress = float(w + 1) / float(options.writes);
            QElapsedTimer timer;
            timer.start();
            if (list.containsItemID(copy.id))
                list.update(copy);
            progress.add(timer);
        }
        std::printf("rows told per progress write: %.2f\n",
                    double(rowReads - readsBefore) / std::max(1, options.writes));
        for (GainItem& copy : running) {
            copy.reset();
            list.update(copy);
        }
    }
    report("progress write", progress, 0.2, 1.0);

    Timing applyAll;
    const QList<GainConfig> presets = GainConfig::builtInPresets();
    for (int r = 0; r < options.repeat; ++r) {
        QElapsedTimer timer;
        timer.start();
        vm.applyToAll(presets.at(r % 2 == 0 ? 2 : 0)); // every entry changes each time
        applyAll.add(timer);
    }
    report("applyToAll", applyAll, 16, 16);

    Timing removal;
    for (int r = 0; r < options.repeat; ++r) {
        // Every other entry selected: the scattered case, one removed run per entry.
        QSet<QUuid> selected;
        QList<GainItem> removed;
        for (qsizetype i = 0; i < list.count(); i += 2) {
            selected.insert(list.items().at(i).id);
            removed.append(list.items().at(i));
        }
        list.setSelection(selected);
        QElapsedTimer timer;
        timer.start();
        list.removeSelected();
        removal.add(timer);
        list.append(removed); // back for the next run, not timed
    }
    report("remove 500 selected", removal, 16, 16);

    // The goal is in MB; each entry's own cover is a floor no list can go below.
    const double rss = memoryMiB("VmRSS");
    const double covers = double(options.entries) * options.coverKB / 1024.0;
    std::printf("resident %.1f MiB = %.0f MB (peak %.1f MiB; covers alone %.1f MiB, the rest %.1f MiB; "
                "goal 300 MB) %s\n",
                rss, rss * 1.048576, memoryMiB("VmHWM"), covers, rss - covers,
                rss * 1.048576 < 300 ? "ok" : "MISSED");
    return sink < 0 ? 1 : 0;
}
