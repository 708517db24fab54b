#include "FFMpegGain.h"

#include "TavroError.h"
#include "TavroNumbers.h"
#include "TavroPaths.h"

namespace FFMpegService {

bool containerHoldsPicture(const QUrl& output)
{
    // Muxers that take a mapped cover picture; ogg, opus, wav and the raw audio
    // formats refuse it and the whole export would fail.
    static const QStringList extensions{
        QStringLiteral("mp3"),  QStringLiteral("m4a"), QStringLiteral("m4b"),  QStringLiteral("mp4"),
        QStringLiteral("m4v"),  QStringLiteral("mov"), QStringLiteral("flac"), QStringLiteral("aif"),
        QStringLiteral("aiff"), QStringLiteral("mka"), QStringLiteral("mkv"),
    };
    return extensions.contains(TavroPaths::pathExtension(output.path()), Qt::CaseInsensitive);
}

bool forcesMjpegInput(const TavroMediaInfo& mediaInfo, const QUrl& output)
{
    const auto picture = mediaInfo.firstStream(TavroStreamType::image);
    return picture && picture->width == 0 && picture->height == 0 && !mediaInfo.hasVideo() &&
           containerHoldsPicture(output);
}

QStringList streamMapArguments(const TavroMediaInfo& mediaInfo, const QUrl& output)
{
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    if (!audio)
        throw TavroError::noAudioStream();
    const auto map = [](const TavroStreamInfo& stream) {
        return QStringList{QStringLiteral("-map"), QStringLiteral("0:") + QString::number(stream.index)};
    };
    QStringList arguments = map(*audio);
    if (const auto picture = mediaInfo.firstStream(TavroStreamType::image);
        picture && containerHoldsPicture(output)) {
        arguments << map(*picture) << QStringLiteral("-c:v");
        // A picture without a known size cannot be copied reliably.
        if (picture->width <= 0)
            arguments << QStringLiteral("mjpeg") << QStringLiteral("-q:v") << QStringLiteral("2");
        else
            arguments << QStringLiteral("copy");
    }
    if (const auto video = mediaInfo.firstStream(TavroStreamType::video))
        arguments << map(*video) << QStringLiteral("-c:v") << QStringLiteral("copy");
    return arguments;
}

QStringList audioBitRateArguments(const TavroMediaInfo& mediaInfo)
{
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    // Below 1000 b/s the rate is no usable figure: "0k" would ask for the lowest rate.
    if (!audio || audio->isLossless() || audio->bitRate < 1000)
        return {};
    return {QStringLiteral("-b:a"), QString::number(audio->bitRate / 1000) + QLatin1Char('k')};
}

QString gainFilter(float gain)
{
    return QStringLiteral("volume=") + TavroNumbers::formatFixed(gain, 1) + QStringLiteral("dB");
}

QStringList applyGainArguments(const QUrl& input, const TavroMediaInfo& mediaInfo, const QUrl& output,
                               float gain)
{
    QStringList arguments = baseArguments();
    if (forcesMjpegInput(mediaInfo, output))
        arguments << QStringLiteral("-c:v") << QStringLiteral("mjpeg");
    arguments << QStringLiteral("-i") << TavroPaths::toolPath(input) << QStringLiteral("-map_metadata")
              << QStringLiteral("0");
    arguments << streamMapArguments(mediaInfo, output);
    arguments << QStringLiteral("-filter:a") << gainFilter(gain);
    arguments << audioBitRateArguments(mediaInfo) << TavroPaths::toolPath(output);
    return arguments;
}

QCoro::Task<void> applyGain(QUrl input, TavroMediaInfo mediaInfo, QUrl output, ToolProgress progress,
                            float gain, std::stop_token stop)
{
    const QString tool = QStringLiteral("ffmpeg");
    const QStringList arguments = applyGainArguments(input, mediaInfo, output, gain);
    co_await runTool(tool, arguments, std::move(progress), std::move(stop));
}

} // namespace FFMpegService
