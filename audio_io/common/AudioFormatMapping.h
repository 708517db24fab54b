#pragma once

#include "common/AudioStreamBasicDescription.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QList>

#include <optional>

// Between Qt's sample formats and capture-format descriptions.
namespace AudioFormatMapping {

// Packed interleaved linear PCM of the format's rate, channels and sample type.
AudioStreamBasicDescription description(const QAudioFormat& format);
// The Qt format of a description; none for one Qt cannot capture (not linear
// PCM, or a sample type it lacks such as 24-bit).
std::optional<QAudioFormat> audioFormat(const AudioStreamBasicDescription& description);

// A device reports ranges, not a list: its preferred format first, then each
// of 44.1, 48 and 96 kHz, mono and stereo and each sample type it supports.
QList<AudioStreamBasicDescription> captureFormats(const QAudioDevice& device);

} // namespace AudioFormatMapping
