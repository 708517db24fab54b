/*
 * Turns a media record, a target format and a time range into ffmpeg argument lists, and runs them
 * as coroutines for three jobs: a full re-encode, a transcode left to ffmpeg's defaults, and the
 * cut of one range with its volume and fades. Each coroutine first checks that the output is not
 * the input file, then builds its list through the matching builder, then awaits runTool on it.
 * Trimming takes its filter chain and encoder options from SegmentText.
 */
#include "FFMpegConvert.h"

#include "TavroError.h"
#include "TavroNumbers.h"
#include "TavroPaths.h"
#include "engine/FFMpegOutputArguments.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

namespace FFMpegService {
namespace {

const QString ffmpeg = QStringLiteral("ffmpeg");

// Decides by format ID, not by output extension, whether encoderArguments maps a cover: only these
// five formats get one, and every other format gets no picture map.
bool containerHoldsCover(TavroFormatID format)
{
    switch (format) {
    case TavroFormatID::aiff:
    case TavroFormatID::mp3:
    case TavroFormatID::m4a:
    case TavroFormatID::flac_f:
    case TavroFormatID::mka:
        return true;
    default:
        return false;
    }
}

// The quality that follows "-q:a" (or "-compression_level" for libopus), within
// the range each encoder accepts: about 190 kbit/s for lame and vorbis.
QString vbrQuality(TavroCodecID codec)
{
    switch (codec) {
    case TavroCodecID::libvorbis:
        return QStringLiteral("6");
    case TavroCodecID::aac_at:
        return QStringLiteral("1.5");
    case TavroCodecID::libopus:
        return QStringLiteral("10");
    // Every codec not listed, libmp3lame among them, gets "2"; the value only reaches lossy
    // codecs, since encoderArguments asks for no quality on lossless ones.
    default:
        return QStringLiteral("2");
    }
}

QString streamMap(const TavroStreamInfo& stream)
{
    return QStringLiteral("0:") + QString::number(stream.index);
}

} // namespace

QStringList encoderArguments(const TavroMediaFormat& format, const std::optional<TavroMediaInfo>& mediaInfo)
{
    QStringList arguments;
    if (mediaInfo && containerHoldsCover(format.formatID)) {
        if (const auto picture = mediaInfo->firstStream(TavroStreamType::image)) {
            arguments << QStringLiteral("-map") << streamMap(*picture) << QStringLiteral("-c:v");
            // A width below 1 means no known size, so the picture is re-encoded as MJPEG at
            // quality 2; a picture with a size is copied unchanged.
            if (picture->width < 1)
                arguments << QStringLiteral("mjpeg") << QStringLiteral("-q:v") << QStringLiteral("2");
            else
                arguments << QStringLiteral("copy");
        }
    }
    arguments << QStringLiteral("-map_metadata") << QStringLiteral("0");
    // The audio map follows the cover map, so when a cover is mapped it comes first in the
    // output's stream order.
    if (mediaInfo)
        if (const auto audio = mediaInfo->firstStream(TavroStreamType::audio))
            arguments << QStringLiteral("-map") << streamMap(*audio);
    arguments << QStringLiteral("-c:a") << TavroCodecIDs::ffmpegEncoderName(format.codecID);
    // A rate of 0 or below leaves the sample rate to ffmpeg, and the Auto layout leaves the
    // channel layout as it is.
    if (format.sampleRate > 0)
        arguments << QStringLiteral("-ar") << QString::number(format.sampleRate);
    if (format.channelLayout != TavroChannelLayout::Auto)
        arguments << QStringLiteral("-channel_layout")
                  << TavroChannelLayouts::ffmpegName(format.channelLayout);
    if (!TavroCodecIDs::isLossless(format.codecID)) {
        const QString kilo = SegmentText::kiloBitrate(format.bitrate);
        const bool vbr = format.mode == TavroBitrateMode::VBR;
        // libopus takes its bitrate in both modes: VBR adds compression level 10, and CBR turns
        // VBR off. A 192000 b/s VBR format gives "-compression_level 10 -b:a 192k".
        if (format.codecID == TavroCodecID::libopus)
            arguments << (vbr ? QStringList{QStringLiteral("-compression_level"), vbrQuality(format.codecID)}
                              : QStringList{QStringLiteral("-vbr"), QStringLiteral("off")})
                      << QStringLiteral("-b:a") << kilo;
        else if (vbr)
            arguments << QStringLiteral("-q:a") << vbrQuality(format.codecID);
        else
            arguments << QStringLiteral("-b:a") << kilo;
    }
    return arguments;
}

QStringList convertArguments(const QUrl& input, const TavroMediaInfo& mediaInfo,
                             const TavroMediaFormat& format, const QUrl& output)
{
    QStringList arguments = baseArguments();
    // Placed before "-i", "-c:v mjpeg" is an input option: it names the decoder for the input's
    // picture, which probing found no size for.
    if (forcesMjpegInput(mediaInfo, output))
        arguments << QStringLiteral("-c:v") << QStringLiteral("mjpeg");
    arguments << QStringLiteral("-i") << TavroPaths::toolPath(input);
    arguments << encoderArguments(format, mediaInfo);
    arguments << TavroPaths::toolPath(output);
    return arguments;
}

QStringList transcodeArguments(const QUrl& input, const QUrl& output)
{
    return baseArguments() +
           QStringList{QStringLiteral("-i"), TavroPaths::toolPath(input), TavroPaths::toolPath(output)};
}

QStringList trimArguments(const QUrl& input, const TavroMediaInfo& mediaInfo, const TavroSegment& segment,
                          const TavroMediaFormat& format, const QUrl& output)
{
    // Order counts: timestamps restart at zero first, so the fade offsets that follow count from
    // the start of the range, not of the file.
    const QStringList filters =
        QStringList{QStringLiteral("asetpts=PTS-STARTPTS"), SegmentText::volumeFilter(segment.volume)} +
        SegmentText::fadeFilters(segment);
    // "-ss" ahead of "-i" seeks in the input, and "-to" after it is read on the restarted clock,
    // so it acts as a duration: start 12.5 and length 30 give "-ss 12.500" and "-to 30.000".
    QStringList arguments{QStringLiteral("-ss"), TavroNumbers::formatFixed(segment.start, 3)};
    arguments << baseArguments();
    arguments << QStringLiteral("-vn") << QStringLiteral("-i") << TavroPaths::toolPath(input)
              << QStringLiteral("-to") << TavroNumbers::formatFixed(segment.length(), 3)
              << QStringLiteral("-af") << filters.join(QLatin1Char(','));
    arguments << SegmentText::encoderOptions(format, mediaInfo);
    arguments << TavroPaths::toolPath(output) << QStringLiteral("-y");
    return arguments;
}

QCoro::Task<void> convert(QUrl input, TavroMediaInfo mediaInfo, TavroMediaFormat format, QUrl output,
                          ToolProgress progress)
{
    // Runs before ffmpeg, so an output that is the input fails with outputFileExists and the tool
    // never starts.
    refuseOutputOverInput(input, output);
    // Named locals, not temporaries inside co_await: GCC 12 mishandles those.
    const QStringList arguments = convertArguments(input, mediaInfo, format, output);
    co_await runTool(ffmpeg, arguments, std::move(progress));
}

QCoro::Task<void> transcode(QUrl input, QUrl output)
{
    refuseOutputOverInput(input, output);
    const QStringList arguments = transcodeArguments(input, output);
    co_await runTool(ffmpeg, arguments);
}

QCoro::Task<void> trim(QUrl input, TavroMediaInfo mediaInfo, TavroSegment segment, TavroMediaFormat format,
                       QUrl output, ToolProgress progress)
{
    // The "-y" in the arguments would overwrite anything, so this check is what keeps the input
    // itself from becoming the target.
    refuseOutputOverInput(input, output);
    const QStringList arguments = trimArguments(input, mediaInfo, segment, format, output);
    co_await runTool(ffmpeg, arguments, std::move(progress));
}

namespace SegmentText {

QString volumeFilter(double volume)
{
    // std::max(0.001, NaN) is 0.001: a NaN factor mutes instead of breaking the filter.
    const double decibels = 20.0 * std::log10(std::max(0.001, volume));
    // 20·log10 turns a linear factor into decibels: 2.0 gives 6.02, written "volume=6.0dB", and
    // the floor 0.001 gives "-60.0dB".
    return QStringLiteral("volume=") + TavroNumbers::formatFixed(decibels, 1) + QStringLiteral("dB");
}

QStringList fadeFilters(const TavroSegment& segment)
{
    const double length = segment.length();
    QStringList filters;
    if (segment.fadeIn && segment.fadeInDuration > 0)
        filters << QStringLiteral("afade=t=in:d=") +
                       TavroNumbers::formatFixed(std::min(length, segment.fadeInDuration), 3);
    if (segment.fadeOut && segment.fadeOutDuration > 0) {
        const double duration = std::min(length, segment.fadeOutDuration);
        // A fade-out ends at the range's end: length 10 with a 3 s fade gives "st=7.000:d=3.000",
        // and a 15 s fade is cut to 10 and starts at 0.
        const double start = std::max(0.0, length - duration);
        filters << QStringLiteral("afade=t=out:st=") + TavroNumbers::formatFixed(start, 3) +
                       QStringLiteral(":d=") + TavroNumbers::formatFixed(duration, 3);
    }
    return filters;
}

qint64 outputSampleRate(const TavroMediaFormat& format, const TavroMediaInfo& mediaInfo)
{
    if (format.sampleRate > 0)
        return format.sampleRate;
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    const qint64 source = audio ? audio->sampleRate : 44100;
    // Lossless encoders take any rate; a lossy one refuses a rate outside its
    // table ("Error while opening encoder"), where ffmpeg itself would choose the nearest.
    if (source <= 0 || TavroCodecIDs::isLossless(format.codecID))
        return source;
    std::optional<qint64> nearest;
    // An exact match returns at once; otherwise the nearest rate wins and a tie goes to the higher
    // one, so 40000 against 32000 and 48000 gives 48000.
    for (const qint64 rate : TavroCodecIDs::sampleRates(format.codecID)) {
        if (rate == source)
            return source;
        if (rate <= 0)
            continue;
        const qint64 distance = std::abs(rate - source);
        if (!nearest || distance < std::abs(*nearest - source) ||
            (distance == std::abs(*nearest - source) && rate > *nearest))
            nearest = rate;
    }
    // A table that is empty, or that holds only rates of 0 or below, keeps the source rate.
    return nearest.value_or(source);
}

QStringList encoderOptions(const TavroMediaFormat& format, const TavroMediaInfo& mediaInfo)
{
    QStringList arguments{
        QStringLiteral("-ar"),  QString::number(outputSampleRate(format, mediaInfo)),
        QStringLiteral("-ac"),  QString::number(TavroChannelLayouts::channelCount(format.channelLayout)),
        QStringLiteral("-c:a"), TavroCodecIDs::ffmpegEncoderName(format.codecID)};
    // The bitrate is written for any codec, lossless ones included, whenever it is above 0.
    if (format.bitrate > 0)
        arguments << QStringLiteral("-b:a") << kiloBitrate(format.bitrate);
    return arguments;
}

QString kiloBitrate(qint64 bitrate)
{
    return QString::number(bitrate / 1000) + QLatin1Char('k');
}

} // namespace SegmentText

void refuseOutputOverInput(const QUrl& input, const QUrl& output)
{
    // QFile::encodeName gives the bytes the operating system uses for the name, so non-ASCII paths
    // are compared as the filesystem sees them.
    const std::filesystem::path source(QFile::encodeName(TavroPaths::toolPath(input)).toStdString());
    const std::filesystem::path target(QFile::encodeName(TavroPaths::toolPath(output)).toStdString());
    std::error_code error;
    // Fails (false) when either is missing: then nothing can be overwritten.
    if (std::filesystem::equivalent(source, target, error))
        throw TavroError::outputFileExists(output);
}

} // namespace FFMpegService
