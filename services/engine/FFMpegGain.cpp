/*
 * Builds and runs one ffmpeg pass that writes the input through a fixed "volume" filter. It keeps
 * the input's metadata with the loudness tags blanked, keeps its streams and, where the output
 * container allows, its audio encoder and sample depth.
 */
#include "FFMpegGain.h"

#include "engine/FFMpegOutputArguments.h"

#include "TavroError.h"
#include "TavroNumbers.h"
#include "TavroPaths.h"

namespace FFMpegService {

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
              << QStringLiteral("0") << metadataArguments(output);
    arguments << streamMapArguments(mediaInfo, output);
    // Only the audio is filtered; the mapped picture and video streams follow their own "-c:v"
    // choice.
    arguments << QStringLiteral("-filter:a") << gainFilter(gain);
    arguments << audioEncoderArguments(mediaInfo, output) << containerArguments(output)
              << TavroPaths::toolPath(output);
    return arguments;
}

QCoro::Task<void> applyGain(QUrl input, TavroMediaInfo mediaInfo, QUrl output, ToolProgress progress,
                            float gain, std::stop_token stop, WorkProgress done, ToolPosition written)
{
    const QString tool = QStringLiteral("ffmpeg");
    const QStringList arguments = applyGainArguments(input, mediaInfo, output, gain);
    // Both callbacks hang off the same reports: `done` gets the share of workDuration reached, and
    // `written` gets the position itself.
    ToolPosition position =
        bothPositions(workPositions(workDuration(mediaInfo), std::move(done)), std::move(written));
    co_await runTool(tool, arguments, std::move(progress), std::move(stop), std::move(position));
}

} // namespace FFMpegService
