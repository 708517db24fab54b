/*
 * Keeps a sliding window of the most recent interleaved PCM bytes and reports each channel's RMS
 * level in dBFS over it. append() trims the buffer to the window length fixed by the constructor.
 * The instance averagePower() passes the window's trailing whole frames to the static
 * averagePower(), which does the arithmetic.
 */
#include "AudioLevelMeter.h"

#include <cmath>
#include <vector>

AudioLevelMeter::AudioLevelMeter(const QAudioFormat& format, double windowSeconds) : m_format(format)
{
    // Example: 48 kHz stereo Int16 with the default 0.05 s gives 2400 frames of 4 bytes, a
    // 9600-byte window. A format with no frame size leaves the window at 0, which turns append()
    // into a no-op.
    const int frameBytes = format.bytesPerFrame();
    if (frameBytes > 0)
        m_windowBytes = qMax<qint64>(1, qint64(format.sampleRate() * windowSeconds)) * frameBytes;
}

void AudioLevelMeter::append(const char* data, qint64 size)
{
    if (m_windowBytes <= 0 || size <= 0)
        return;
    // A block at least one window long replaces the buffer with its last window's worth of bytes,
    // with no copy of the older data.
    if (size >= m_windowBytes) {
        m_window = QByteArray(data + size - m_windowBytes, m_windowBytes);
        return;
    }
    m_window.append(data, size);
    if (m_window.size() > m_windowBytes)
        m_window.remove(0, m_window.size() - m_windowBytes);
}

void AudioLevelMeter::clear()
{
    m_window.clear();
}

QList<float> AudioLevelMeter::averagePower() const
{
    // Blocks need not end on a frame boundary; measure whole frames from the end.
    const int frameBytes = m_format.bytesPerFrame();
    if (frameBytes <= 0)
        return {};
    // Example: 9602 buffered bytes with 4-byte frames measures the last 9600, skipping 2 bytes at
    // the front.
    const qint64 size = m_window.size() - m_window.size() % frameBytes;
    return averagePower(m_window.constData() + m_window.size() - size, size, m_format);
}

QList<float> AudioLevelMeter::averagePower(const char* data, qint64 size, const QAudioFormat& format)
{
    const int channels = qMax(0, format.channelCount());
    const int bytesPerFrame = format.bytesPerFrame();
    QList<float> levels(channels, silence);
    if (channels == 0 || bytesPerFrame <= 0)
        return levels;
    const qint64 frames = size / bytesPerFrame;
    if (frames == 0)
        return levels;
    const int bytesPerSample = format.bytesPerSample();
    std::vector<double> sums(static_cast<size_t>(channels), 0.0);
    for (qint64 frame = 0; frame < frames; ++frame) {
        const char* frameData = data + frame * bytesPerFrame;
        for (int channel = 0; channel < channels; ++channel) {
            // Each sample is read at channel * bytesPerSample within its frame, which relies on
            // the interleaved layout.
            const double value = format.normalizedSampleValue(frameData + channel * bytesPerSample);
            sums[static_cast<size_t>(channel)] += value * value;
        }
    }
    for (int channel = 0; channel < channels; ++channel) {
        const double meanSquare = sums[static_cast<size_t>(channel)] / static_cast<double>(frames);
        // Example: a constant sample of 0.5 gives a mean square of 0.25 and about -6.02 dB;
        // all-zero input yields silence instead of log10(0).
        const double decibels = meanSquare > 0 ? 10.0 * std::log10(meanSquare) : silence;
        levels[channel] = static_cast<float>(std::max<double>(decibels, silence));
    }
    return levels;
}
