#pragma once

// Header only: this needs tavro_audio_io, which the support library does not
// link but every test that includes this does.

#include "common/AudioStreamBasicDescription.h"

namespace TestSupport {

// Packed signed-integer PCM, one frame a packet; `extraFlags` are added to
// those flags.
inline AudioStreamBasicDescription lpcm(double rate, quint32 channels, quint32 bits, quint32 extraFlags = 0)
{
    AudioStreamBasicDescription d;
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked | extraFlags;
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = bits;
    d.mBytesPerFrame = bits / 8 * channels;
    d.mBytesPerPacket = d.mBytesPerFrame;
    return d;
}

} // namespace TestSupport
