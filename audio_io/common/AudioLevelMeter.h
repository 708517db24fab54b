#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QList>

// The level of each channel over the latest stretch of interleaved PCM, in
// decibels relative to full scale, as a level meter shows it.
class AudioLevelMeter {
public:
    // The value for silence, and the floor of every reading.
    static constexpr float silence = -160.0f;

    explicit AudioLevelMeter(const QAudioFormat& format = {}, double windowSeconds = 0.05);

    // Samples as they arrive, in blocks of any size.
    void append(const char* data, qint64 size);
    void clear();
    // Per channel, the RMS level of the latest window; `silence` before any sample.
    QList<float> averagePower() const;

    // The RMS level of each channel over the whole frames of `data`.
    static QList<float> averagePower(const char* data, qint64 size, const QAudioFormat& format);

private:
    QAudioFormat m_format;
    qint64 m_windowBytes = 0;
    QByteArray m_window;
};
