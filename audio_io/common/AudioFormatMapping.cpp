/*
 * Translates between Qt audio formats and packed linear-PCM descriptions, and builds the list of
 * descriptions a device offers. captureFormats probes the device's preferred format and then a
 * fixed grid of rates, channel counts and sample types. It turns each supported format into a
 * description with description() and keeps only the first of equal descriptions, so the list
 * follows the probing order. audioFormat goes the other way and refuses any description whose type
 * or bounds Qt cannot represent.
 */
#include "AudioFormatMapping.h"

#include <cmath>

namespace AudioFormatMapping {

AudioStreamBasicDescription description(const QAudioFormat& format)
{
    // mReserved and any field not assigned below keep their zero defaults.
    AudioStreamBasicDescription d;
    d.mSampleRate = format.sampleRate();
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsPacked;
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        d.mBitsPerChannel = 8;
        break;
    case QAudioFormat::Int16:
        d.mFormatFlags |= kAudioFormatFlagIsSignedInteger;
        d.mBitsPerChannel = 16;
        break;
    case QAudioFormat::Int32:
        d.mFormatFlags |= kAudioFormatFlagIsSignedInteger;
        d.mBitsPerChannel = 32;
        break;
    case QAudioFormat::Float:
        d.mFormatFlags |= kAudioFormatFlagIsFloat;
        d.mBitsPerChannel = 32;
        break;
    // Any other sample type leaves mBitsPerChannel at 0, which makes both byte counts below 0 as
    // well.
    default:
        break;
    }
    // A negative channel count becomes 0 instead of wrapping to a huge unsigned value.
    d.mChannelsPerFrame = static_cast<quint32>(qMax(0, format.channelCount()));
    d.mFramesPerPacket = 1;
    // Example: Int16 stereo gives 16 / 8 * 2 = 4 bytes per frame, and with one frame per packet a
    // packet is the same size.
    d.mBytesPerFrame = d.mBitsPerChannel / 8 * d.mChannelsPerFrame;
    d.mBytesPerPacket = d.mBytesPerFrame;
    return d;
}

std::optional<QAudioFormat> audioFormat(const AudioStreamBasicDescription& d)
{
    // Rates that are NaN, infinite or outside 1 Hz to 10 MHz, and channel counts outside 1 to 64,
    // are rejected before the casts, so the int conversions below cannot overflow.
    if (d.mFormatID != kAudioFormatLinearPCM || !std::isfinite(d.mSampleRate) || d.mSampleRate < 1 ||
        d.mSampleRate > 1e7 || d.mChannelsPerFrame == 0 || d.mChannelsPerFrame > 64)
        return std::nullopt;
    QAudioFormat format;
    const bool isFloat = d.mFormatFlags & kAudioFormatFlagIsFloat;
    const bool isSigned = d.mFormatFlags & kAudioFormatFlagIsSignedInteger;
    // Only the four type and width pairs that description() produces are accepted; unsigned 16-bit
    // or any 24-bit data, for example, yields none.
    if (isFloat && d.mBitsPerChannel == 32)
        format.setSampleFormat(QAudioFormat::Float);
    else if (!isFloat && !isSigned && d.mBitsPerChannel == 8)
        format.setSampleFormat(QAudioFormat::UInt8);
    else if (!isFloat && isSigned && d.mBitsPerChannel == 16)
        format.setSampleFormat(QAudioFormat::Int16);
    else if (!isFloat && isSigned && d.mBitsPerChannel == 32)
        format.setSampleFormat(QAudioFormat::Int32);
    else
        return std::nullopt;
    // A fractional rate is truncated, so 44100.7 becomes 44100.
    format.setSampleRate(static_cast<int>(d.mSampleRate));
    format.setChannelCount(static_cast<int>(d.mChannelsPerFrame));
    return format;
}

QList<AudioStreamBasicDescription> captureFormats(const QAudioDevice& device)
{
    QList<AudioStreamBasicDescription> formats;
    // Skips formats the device refuses and descriptions already collected; contains() uses the
    // description's operator==, which ignores mReserved.
    auto add = [&](const QAudioFormat& format) {
        if (!format.isValid() || !device.isFormatSupported(format))
            return;
        const AudioStreamBasicDescription d = description(format);
        if (!formats.contains(d))
            formats.append(d);
    };
    add(device.preferredFormat());
    // Rates and channel counts outside the device's reported ranges are skipped before any format
    // is built, so only supported sample types are tried for each remaining pair.
    for (const int rate : {44100, 48000, 96000}) {
        if (rate < device.minimumSampleRate() || rate > device.maximumSampleRate())
            continue;
        for (const int channels : {1, 2}) {
            if (channels < device.minimumChannelCount() || channels > device.maximumChannelCount())
                continue;
            for (const QAudioFormat::SampleFormat sampleFormat : device.supportedSampleFormats()) {
                QAudioFormat format;
                format.setSampleRate(rate);
                format.setChannelCount(channels);
                format.setSampleFormat(sampleFormat);
                add(format);
            }
        }
    }
    return formats;
}

} // namespace AudioFormatMapping
