/*
 * Normalises loudness in two ffmpeg runs with the loudnorm filter. The measuring run sends the
 * first audio stream through loudnorm to a null output and reads the JSON block it prints on
 * standard error. The applying run passes those five values back with linear=true and writes the
 * file, keeping metadata, streams and encoder choices through the shared output helpers.
 * normalizeLoudness chains the two runs and makes their separate progress reports read as one run.
 * The three-float overloads forward to the target-based ones with a threshold of 0.
 */
#include "FFMpegLoudness.h"

#include "engine/FFMpegOutputArguments.h"
#include "engine/FFMpegVolume.h"

#include "TavroError.h"
#include "TavroJson.h"
#include "TavroNumbers.h"
#include "TavroPaths.h"

#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace FFMpegService {
namespace {

QString number(float value)
{
    return TavroNumbers::shortestFloat(value);
}

// loudnorm aimed at the target; both passes add their own options to it.
QString loudnormWithTarget(const TavroLoudnessSettings& target)
{
    // dual_mono=true makes loudnorm treat a mono input as two identical channels when measuring,
    // as it is heard on two speakers.
    return QStringLiteral("loudnorm=I=") + number(target.integrated) + QStringLiteral(":TP=") +
           number(target.peak) + QStringLiteral(":LRA=") + number(target.range) +
           QStringLiteral(":dual_mono=true");
}

// The target of the three-float signatures; the threshold reaches no pass anyway.
TavroLoudnessSettings targetOf(float integrated, float range, float peak)
{
    return TavroLoudnessSettings{integrated, range, peak, 0.0f};
}

// loudnorm measures -inf on silence and on less than one 400 ms block, and its
// linear pass then fails with nothing but ffmpeg's banner.
void requireFiniteMeasurement(const MeasuredLoudness& m)
{
    // A single infinite or NaN value among the five, such as an input_i of -inf, fails the whole
    // measurement.
    for (const float value : {m.inputI, m.inputLRA, m.inputTP, m.inputThresh, m.targetOffset})
        if (!std::isfinite(value))
            throw TavroError::dataIsEmpty(QStringLiteral("too short or silent to measure loudness"));
}

} // namespace

QString loudnormMeasureFilter(const TavroLoudnessSettings& target)
{
    // print_format=json makes loudnorm print its measurement on standard error when the run ends;
    // parseLoudnormOutput reads it from there.
    return loudnormWithTarget(target) + QStringLiteral(":print_format=json");
}

QString loudnormApplyFilter(const MeasuredLoudness& measured, const TavroLoudnessSettings& target)
{
    // The values must come from a pass 1 run with the same target; linear=true asks for one
    // constant gain instead of the dynamic one.
    return loudnormWithTarget(target) + QStringLiteral(":measured_I=") + number(measured.inputI) +
           QStringLiteral(":measured_LRA=") + number(measured.inputLRA) + QStringLiteral(":measured_TP=") +
           number(measured.inputTP) + QStringLiteral(":measured_thresh=") + number(measured.inputThresh) +
           QStringLiteral(":offset=") + number(measured.targetOffset) + QStringLiteral(":linear=true");
}

// "-vn" before "-i" keeps pictures and video out of decoding, and the null muxer writes nothing:
// only the report on standard error matters.
QStringList measureLoudnessArguments(const QUrl& input, const TavroLoudnessSettings& target)
{
    // "-map 0:a:0" measures the stream pass 2 changes, not ffmpeg's default pick.
    return baseArguments() + QStringList{QStringLiteral("-vn"),         QStringLiteral("-i"),
                                         TavroPaths::toolPath(input),   QStringLiteral("-af"),
                                         loudnormMeasureFilter(target), QStringLiteral("-map"),
                                         QStringLiteral("0:a:0"),       QStringLiteral("-f"),
                                         QStringLiteral("null"),        QStringLiteral("/dev/null")};
}

QStringList applyLoudnormArguments(const QUrl& input, const TavroMediaInfo& mediaInfo,
                                   const MeasuredLoudness& measured, const QUrl& output,
                                   const TavroLoudnessSettings& target)
{
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    // Checked first, because the "-ar" below needs the first audio stream's rate.
    if (!audio)
        throw TavroError::noAudioStream();
    QStringList arguments = baseArguments();
    if (forcesMjpegInput(mediaInfo, output))
        arguments << QStringLiteral("-c:v") << QStringLiteral("mjpeg");
    // "-ar": when loudnorm falls back to dynamic mode it resamples to 192 kHz.
    arguments << QStringLiteral("-i") << TavroPaths::toolPath(input) << QStringLiteral("-af")
              << loudnormApplyFilter(measured, target) << QStringLiteral("-ar")
              << QString::number(audio->sampleRate) << QStringLiteral("-map_metadata") << QStringLiteral("0");
    // Loudness tags are blanked, since the copied values would describe the level before
    // normalisation.
    arguments << metadataArguments(output);
    arguments << streamMapArguments(mediaInfo, output) << audioEncoderArguments(mediaInfo, output)
              << containerArguments(output) << TavroPaths::toolPath(output);
    return arguments;
}

QCoro::Task<void> normalizeLoudness(QUrl input, TavroMediaInfo mediaInfo, QUrl output, ToolProgress progress,
                                    float integrated, float range, float peak)
{
    return normalizeLoudness(std::move(input), std::move(mediaInfo), std::move(output), std::move(progress),
                             targetOf(integrated, range, peak));
}

double loudnessMeasureShare(const TavroMediaInfo& mediaInfo)
{
    // Measured on a 10-minute file: pass 1 took 49 % of the time for FLAC, 42 % for MP3.
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    // An input without audio counts as lossy and gets 0.4. FLAC thus gives pass 1 half the bar,
    // and MP3 gives it two fifths.
    return audio && audio->isLossless() ? 0.5 : 0.4;
}

QCoro::Task<void> normalizeLoudness(QUrl input, TavroMediaInfo mediaInfo, QUrl output, ToolProgress progress,
                                    TavroLoudnessSettings target, std::stop_token stop, WorkProgress done,
                                    ToolPosition written)
{
    // Both wrappers run on the main thread, one after the other, and share the
    // caller's one callback. (Named locals, not temporaries inside co_await:
    // GCC 12 mishandles those.)
    auto offset = std::make_shared<double>(0.0);
    auto caller = std::make_shared<ToolProgress>(std::move(progress));
    ToolProgress passOne = [offset, caller](double elapsed) {
        *offset = elapsed;
        // With no caller callback, each wrapper returns false.
        return *caller ? (*caller)(elapsed) : false;
    };
    ToolProgress passTwo = [offset, caller](double elapsed) {
        return *caller ? (*caller)(elapsed + *offset) : false;
    };
    const double duration = workDuration(mediaInfo);
    const double first = loudnessMeasureShare(mediaInfo);
    // Pass 1 fills the shares from 0 to `first`, and pass 2 fills the remaining 1 - first: with
    // FLAC's 0.5, pass 2 at its halfway point reports 0.75. Only pass 2 feeds `written`.
    ToolPosition positionOne = workPositions(duration, done, 0.0, first);
    ToolPosition positionTwo =
        bothPositions(workPositions(duration, done, first, 1.0 - first), std::move(written));
    const MeasuredLoudness measured =
        co_await measureLoudness(input, std::move(passOne), target, stop, std::move(positionOne));
    if (done && duration > 0)
        done(first); // pass 1 is complete, whatever it last reported
    // A non-finite measurement does not fail here; applyLoudnorm refuses it before starting
    // ffmpeg.
    co_await applyLoudnorm(input, mediaInfo, measured, output, std::move(passTwo), target, stop,
                           std::move(positionTwo));
}

QCoro::Task<MeasuredLoudness> measureLoudness(QUrl input, ToolProgress progress, float integrated,
                                              float range, float peak)
{
    return measureLoudness(std::move(input), std::move(progress), targetOf(integrated, range, peak));
}

QCoro::Task<MeasuredLoudness> measureLoudness(QUrl input, ToolProgress progress, TavroLoudnessSettings target,
                                              std::stop_token stop, ToolPosition position)
{
    const QString tool = QStringLiteral("ffmpeg");
    const QStringList arguments = measureLoudnessArguments(input, target);
    const ToolOutput output =
        co_await runTool(tool, arguments, std::move(progress), std::move(stop), std::move(position));
    // A report without the block, or with a block that does not read, is said
    // as the tool's own words about the file, not the JSON reader's.
    try {
        // A missing marker throws parseOutput inside parseLoudnormOutput. That error and a JSON
        // decoding error both fall through to the report below, which is built from the arguments
        // and the whole standard error. Any other TavroError kind is rethrown unchanged.
        const QString block = parseLoudnormOutput(output.standardError);
        co_return MeasuredLoudness::fromJson(TavroJson::parse(block.toUtf8()));
    } catch (const TavroError& error) {
        if (error.kind() != TavroError::Kind::parseOutput)
            throw;
    } catch (const TavroJson::DecodingError&) {
    }
    throw TavroError::parseOutput(unreadableReport(tool, arguments, output.standardError));
}

QCoro::Task<void> applyLoudnorm(QUrl input, TavroMediaInfo mediaInfo, MeasuredLoudness measured, QUrl output,
                                ToolProgress progress, float integrated, float range, float peak)
{
    return applyLoudnorm(std::move(input), std::move(mediaInfo), std::move(measured), std::move(output),
                         std::move(progress), targetOf(integrated, range, peak));
}

QCoro::Task<void> applyLoudnorm(QUrl input, TavroMediaInfo mediaInfo, MeasuredLoudness measured, QUrl output,
                                ToolProgress progress, TavroLoudnessSettings target, std::stop_token stop,
                                ToolPosition position)
{
    // Runs before the argument list is built, so a silent input throws dataIsEmpty and no tool is
    // started.
    requireFiniteMeasurement(measured);
    const QString tool = QStringLiteral("ffmpeg");
    const QStringList arguments = applyLoudnormArguments(input, mediaInfo, measured, output, target);
    co_await runTool(tool, arguments, std::move(progress), std::move(stop), std::move(position));
}

QString parseLoudnormOutput(const QByteArray& standardError)
{
    // Invalid UTF-8 is replaced, not refused: see parseVolumeDetect.
    const QString text = QString::fromUtf8(standardError);
    const QStringList lines = outputLines(text);
    qsizetype marker = 0;
    while (marker < lines.size() && !lines[marker].contains(QLatin1String("Parsed_loudnorm")))
        ++marker;
    if (marker == lines.size())
        throw TavroError::parseOutput(text);

    // The lazy match stops at the first "] ", so only a line's leading log tag is removed and
    // brackets inside the JSON survive.
    static const QRegularExpression prefix(QStringLiteral("^\\[.*?\\] "));
    QString block;
    // Lines after the marker are joined without separators up to the first one holding "}". With
    // no such line the rest of the text is taken, and a marker on the last line yields an empty
    // block.
    for (qsizetype i = marker + 1; i < lines.size(); ++i) {
        const QString cleaned = QString(lines[i]).remove(prefix);
        block += cleaned;
        if (cleaned.contains(QLatin1Char('}')))
            break;
    }
    return block;
}

} // namespace FFMpegService
