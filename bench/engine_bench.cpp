// Times the engine's EBU, RMS and Peak exports over a corpus against the same
// ffmpeg command lines run from a shell with the same parallelism, and prints
// engine time / bare ffmpeg time.
//   engine_bench <corpus folder> [--jobs N] [--repeat R]
#include "BenchFFmpeg.h"
#include "BenchOptions.h"
#include "BenchTask.h"
#include "TavroError.h"
#include "TavroPaths.h"
#include "engine/FFMpegService.h"
#include "media/TavroLoudnessSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <vector>

namespace {

// The three exports timed; main runs each in turn over the whole corpus.
enum class Method { ebu, rms, peak };

const char* methodName(Method method)
{
    switch (method) {
    case Method::ebu:
        return "EBU";
    case Method::rms:
        return "RMS";
    case Method::peak:
        return "Peak";
    }
    // Only reached for a value outside the three enumerators.
    return "";
}

// The gain targets of the RMS and Peak runs, in dB.
constexpr float rmsTarget = -20.0f;
constexpr float peakTarget = -1.0f;

// One corpus file with what import measured once, untimed: probe info, the volume measure that the
// RMS and Peak gains come from, and the pass-1 loudness that the shell's EBU pass 2 uses.
struct Source {
    QString path;
    TavroMediaInfo info;
    TavroVolumeMeasure measure;
    FFMpegService::MeasuredLoudness loudness;
};

// Both sides name each output after its source's file name inside their own folder, which is how
// missingOutputs finds it.
QUrl outputFor(const Source& source, const QString& folder)
{
    return TavroPaths::fileUrl(QDir(folder).filePath(QFileInfo(source.path).fileName()));
}

float gainFor(Method method, const Source& source)
{
    // Gain in dB that brings the level to the target, from the mean for RMS and from the maximum
    // otherwise. A mean of -26 dB gives -20 - (-26) = +6 dB; a maximum of -0.3 dB gives -1 -
    // (-0.3) = -0.7 dB.
    return method == Method::rms ? rmsTarget - source.measure.mean : peakTarget - source.measure.max;
}

// The ffmpeg command lines of one export, as the engine builds them.
QList<QStringList> commandLines(Method method, const Source& source, const QString& folder)
{
    const QUrl input = QUrl::fromLocalFile(source.path);
    const QUrl output = outputFor(source, folder);
    const TavroLoudnessSettings& target = TavroLoudnessSettings::standard;
    // EBU is two command lines, a measuring pass then loudnorm fed the stored pass-1 result; RMS
    // and Peak are a single gain run.
    if (method == Method::ebu)
        return {FFMpegService::measureLoudnessArguments(input, target),
                FFMpegService::applyLoudnormArguments(input, source.info, source.loudness, output, target)};
    return {FFMpegService::applyGainArguments(input, source.info, output, gainFor(method, source))};
}

// The parameters are taken by value, so the coroutine frame keeps its own copies across every
// suspension.
QCoro::Task<void> engineExport(Method method, Source source, QString folder)
{
    const QUrl input = QUrl::fromLocalFile(source.path);
    const QUrl output = outputFor(source, folder);
    // The application's item answers every poll; so does this one.
    ToolProgress progress = [](double) { return false; };
    if (method == Method::ebu) {
        const TavroLoudnessSettings target = TavroLoudnessSettings::standard;
        // No stored import result is passed here, unlike the shell's pass 2, which is given
        // source.loudness.
        co_await FFMpegService::normalizeLoudness(input, source.info, output, std::move(progress), target);
    } else {
        const float gain = gainFor(method, source);
        co_await FFMpegService::applyGain(input, source.info, output, std::move(progress), gain);
    }
}

using Job = std::function<QCoro::Task<void>()>;

// Takes jobs off the shared queue until it is empty, awaiting one export at a time, so n workers
// run at most n exports together. A failure is counted and printed, and the worker goes on to the
// next job.
QCoro::Task<void> worker(std::deque<Job>* queue, int* failures)
{
    while (!queue->empty()) {
        Job job = std::move(queue->front());
        queue->pop_front();
        std::exception_ptr error;
        try {
            // job() is called inside the try, so an exception from making the task is counted as
            // well as one from awaiting it.
            QCoro::Task<void> task = job();
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            ++*failures;
            std::fprintf(stderr, "engine export failed: %s\n", qPrintable(localizedDescription(error)));
        }
    }
}

// Wall time of all engine exports, `jobs` at once.
double runEngine(Method method, const std::vector<Source>& sources, const QString& folder, int jobs)
{
    std::deque<Job> queue;
    for (const Source& source : sources)
        queue.push_back([method, source, folder] { return engineExport(method, source, folder); });
    int failures = 0;
    QElapsedTimer timer;
    timer.start();
    std::vector<QCoro::Task<void>> workers;
    // QCoro tasks start when created, so every worker is already running before the waits below.
    for (int i = 0; i < jobs; ++i)
        workers.push_back(worker(&queue, &failures));
    // Waiting on the workers one by one ends only when all have finished, since the others keep
    // running meanwhile; the timer therefore covers the whole batch.
    for (QCoro::Task<void>& w : workers)
        QCoro::waitFor(w);
    // Nanoseconds over 1e9 give seconds: 12 500 000 000 ns is 12.5 s.
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (failures > 0)
        std::fprintf(stderr, "%d engine exports failed\n", failures);
    return seconds;
}

// Wall time of the same command lines from a shell, `jobs` at once (xargs -P).
double runShell(Method method, const std::vector<Source>& sources, const QString& folder,
                const QString& scripts, int jobs)
{
    // One entry per source, holding that export's command lines as commandLines builds them for
    // the engine's method.
    QList<QList<QStringList>> runs;
    for (const Source& source : sources)
        runs << commandLines(method, source, folder);
    const Bench::ShellTiming timing = Bench::runInShell(runs, scripts, jobs);
    if (timing.failed)
        std::fprintf(stderr, "some shell exports failed (see %s)\n", qPrintable(scripts));
    return timing.seconds;
}

// Every export must have written its file, or the times compare different work.
int missingOutputs(const std::vector<Source>& sources, const QString& folder)
{
    // A file that is absent or has zero bytes counts as missing; each one is printed, and main
    // ends the run if either side has any.
    int missing = 0;
    for (const Source& source : sources) {
        const QFileInfo file(outputFor(source, folder).toLocalFile());
        if (!file.isFile() || file.size() == 0) {
            std::fprintf(stderr, "no output: %s\n", qPrintable(file.filePath()));
            ++missing;
        }
    }
    return missing;
}

int defaultJobs()
{
    // As many exports at once as the application's slot pool allows.
    const int processors = QThread::idealThreadCount();
    // Up to 3 processors give 1 job, 4 to 7 give half (6 gives 3), and 8 or more give 4.
    if (processors <= 3)
        return 1;
    return processors < 8 ? processors / 2 : 4;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int jobs = defaultJobs();
    int repeat = 1;
    const QStringList positional = Bench::parseOptions(
        app, {{"jobs", "exports run at once", &jobs}, {"repeat", "timed rounds", &repeat}}, 1);
    // Zero or negative values are raised to 1, so the loops below always run at least once.
    jobs = std::max(1, jobs);
    repeat = std::max(1, repeat);
    // Empty when no positional argument was given, which ends the run with the usage line and
    // status 2.
    const QString corpus = positional.value(0);
    if (corpus.isEmpty()) {
        std::fprintf(stderr, "usage: engine_bench <corpus folder> [--jobs N] [--repeat R]\n");
        return 2;
    }

    // Import: probe, measure the volume and run loudness pass 1 once, untimed,
    // so both sides run the same command lines.
    std::vector<Source> sources;
    double seconds = 0;
    const QStringList names = QDir(corpus).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // Scripts and covers in the corpus folder are passed over; any other file whose probe or
        // measuring throws a std::exception is skipped with its message, so only fully measured
        // sources are timed.
        if (name.endsWith(QLatin1String(".sh")) || name.endsWith(QLatin1String(".jpg")))
            continue;
        Source source;
        source.path = QDir(corpus).absoluteFilePath(name);
        const QUrl url = QUrl::fromLocalFile(source.path);
        try {
            source.info = Bench::await(FFMpegService::probe(url));
            source.measure = Bench::await(FFMpegService::measureVolume(url));
            source.loudness =
                Bench::await(FFMpegService::measureLoudness(url, {}, TavroLoudnessSettings::standard));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "skipping %s: %s\n", qPrintable(name), qPrintable(localizedDescription(e)));
            continue;
        }
        // The summed media duration only feeds the header line.
        seconds += source.info.format.duration;
        sources.push_back(source);
    }
    if (sources.empty()) {
        std::fprintf(stderr, "no media files in %s\n", qPrintable(corpus));
        return 1;
    }

    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    std::printf("corpus: %zu files, %.0f s of media; %d export(s) at once; %d round(s)\n", sources.size(),
                seconds, jobs, repeat);
    std::printf("%-6s %10s %10s %14s\n", "method", "engine s", "ffmpeg s", "engine/ffmpeg");
    double engineTotal = 0;
    double shellTotal = 0;
    // Each method's row sums the seconds of its rounds and the last row sums over the methods, so
    // each engine/ffmpeg figure is a ratio of totals, not an average of ratios.
    for (Method method : {Method::ebu, Method::rms, Method::peak}) {
        double engine = 0;
        double shell = 0;
        for (int round = 0; round < repeat; ++round) {
            // Every method and round gets fresh folders, such as EBU_0/engine and EBU_0/ffmpeg, so
            // no export meets an earlier output.
            const QString base = work.filePath(
                QStringLiteral("%1_%2").arg(QString::fromLatin1(methodName(method))).arg(round));
            const QString engineOut = base + QStringLiteral("/engine");
            const QString shellOut = base + QStringLiteral("/ffmpeg");
            const QString scripts = base + QStringLiteral("/scripts");
            QDir().mkpath(engineOut);
            QDir().mkpath(shellOut);
            QDir().mkpath(scripts);
            // Alternate which side goes first, so neither always meets a warm cache.
            if (round % 2 == 0) {
                engine += runEngine(method, sources, engineOut, jobs);
                shell += runShell(method, sources, shellOut, scripts, jobs);
            } else {
                shell += runShell(method, sources, shellOut, scripts, jobs);
                engine += runEngine(method, sources, engineOut, jobs);
            }
            // Checked after both sides of a round; any missing output ends the run with status 1
            // before this method's row is printed.
            if (missingOutputs(sources, engineOut) + missingOutputs(sources, shellOut) > 0)
                return 1;
        }
        engineTotal += engine;
        shellTotal += shell;
        std::printf("%-6s %10.2f %10.2f %14.3f\n", methodName(method), engine, shell, engine / shell);
    }
    std::printf("%-6s %10.2f %10.2f %14.3f\n", "all", engineTotal, shellTotal, engineTotal / shellTotal);
    return 0;
}
