#pragma once

#include "TavroJson.h"

#include <QString>
#include <QtGlobal>

// Four-character format codes and linear-PCM flags of a capture format.
inline constexpr quint32 kAudioFormatLinearPCM = 0x6C70636D; // 'lpcm'
inline constexpr quint32 kAudioFormatMPEG4AAC = 0x61616320;  // 'aac '
inline constexpr quint32 kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr quint32 kAudioFormatFlagIsBigEndian = 1u << 1;
inline constexpr quint32 kAudioFormatFlagIsSignedInteger = 1u << 2;
inline constexpr quint32 kAudioFormatFlagIsPacked = 1u << 3;

// The description of one capture format of an input device: rate, sample
// layout and channels. Equality and hashing leave `mReserved` out.
struct AudioStreamBasicDescription {
    double mSampleRate = 0; // frames per second
    quint32 mFormatID = 0;  // four-character code
    quint32 mFormatFlags = 0;
    quint32 mBytesPerPacket = 0;
    quint32 mFramesPerPacket = 0;
    quint32 mBytesPerFrame = 0;
    quint32 mChannelsPerFrame = 0;
    quint32 mBitsPerChannel = 0;
    quint32 mReserved = 0;

    // The stored form: the fields by name, the format code as its text.
    struct CodableRep {
        double sampleRate = 0;
        QString formatID;
        quint32 formatFlags = 0;
        quint32 bytesPerPacket = 0;
        quint32 framesPerPacket = 0;
        quint32 bytesPerFrame = 0;
        quint32 channelsPerFrame = 0;
        quint32 bitsPerChannel = 0;

        CodableRep() = default;
        explicit CodableRep(const AudioStreamBasicDescription& description);

        // `mFormatID` from the text, `mReserved` 0.
        AudioStreamBasicDescription streamDescription() const;

        TavroJson::Json toJson() const;
        // All eight keys are required.
        static CodableRep fromJson(const TavroJson::Json& json);

        friend bool operator==(const CodableRep&, const CodableRep&) = default;
    };

    AudioStreamBasicDescription() = default;
    explicit AudioStreamBasicDescription(const CodableRep& rep)
        : AudioStreamBasicDescription(rep.streamDescription())
    {
    }

    // The four code bytes as ASCII text, most significant first ("lpcm");
    // "UNKN" when a byte is 0x80 or above.
    QString formatIDString() const;
    // The code of a text of exactly four user-perceived characters, built from
    // its first four UTF-8 bytes; 0 for any other length.
    static quint32 fourCC(const QString& text);

    // "Sample rate 48.0 kHz, 2 ch, 24 bit".
    QString summary() const;

    CodableRep codableRep() const { return CodableRep(*this); }

    // A sample rate that is not a number equals nothing; 0.0 equals -0.0.
    friend bool operator==(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b)
    {
        return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID &&
               a.mFormatFlags == b.mFormatFlags && a.mBytesPerPacket == b.mBytesPerPacket &&
               a.mFramesPerPacket == b.mFramesPerPacket && a.mBytesPerFrame == b.mBytesPerFrame &&
               a.mChannelsPerFrame == b.mChannelsPerFrame && a.mBitsPerChannel == b.mBitsPerChannel;
    }
};

size_t qHash(const AudioStreamBasicDescription& description, size_t seed = 0) noexcept;
