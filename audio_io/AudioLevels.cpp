/*
 * Computes, for meters, one RMS level per channel of interleaved PCM in dB relative to full scale,
 * averaging the squared normalized samples over every whole frame.
 */
#include "AudioLevels.h"

#include <cmath>
#include <vector>

namespace AudioLevels {

QList<float> averagePower(const char* data, qint64 size, const QAudioFormat& format)
{
    const int channels = qMax(0, format.channelCount());
    const int bytesPerFrame = format.bytesPerFrame();
    QList<float> levels(channels, silence);
    if (channels == 0 || bytesPerFrame <= 0)
        return levels;
    // A trailing part-frame is ignored: 10 bytes of 4-byte frames give 2 frames, and the last 2
    // bytes are not read.
    const qint64 frames = size / bytesPerFrame;
    if (frames == 0)
        return levels;
    const int bytesPerSample = format.bytesPerSample();
    std::vector<double> sums(static_cast<size_t>(channels), 0.0);
    for (qint64 frame = 0; frame < frames; ++frame) {
        const char* frameData = data + frame * bytesPerFrame;
        for (int channel = 0; channel < channels; ++channel) {
            const double value = format.normalizedSampleValue(frameData + channel * bytesPerSample);
            sums[static_cast<size_t>(channel)] += value * value;
        }
    }
    for (int channel = 0; channel < channels; ++channel) {
        const double meanSquare = sums[static_cast<size_t>(channel)] / static_cast<double>(frames);
        // Mean square is power, so 10·log10 is used: 0.01 gives -20 dB and 1.0 gives 0 dB. A zero
        // mean square reads silence instead of log10(0), which is minus infinity.
        const double decibels = meanSquare > 0 ? 10.0 * std::log10(meanSquare) : silence;
        // Any quieter reading is raised to the silence floor of -160 dB.
        levels[channel] = static_cast<float>(std::max<double>(decibels, silence));
    }
    return levels;
}

} // namespace AudioLevels
