#pragma once

#include <QAudioFormat>
#include <QList>

// Level metering of interleaved PCM, in decibels relative to full scale.
namespace AudioLevels {

// The value for silence, and the floor of every reading.
inline constexpr float silence = -160.0f;

// The RMS level of each channel over the whole frames of `data`; every channel
// reads `silence` when there is no whole frame.
QList<float> averagePower(const char* data, qint64 size, const QAudioFormat& format);

} // namespace AudioLevels
