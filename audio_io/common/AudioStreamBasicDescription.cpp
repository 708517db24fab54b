/*
 * Implements text conversion, hashing and the stored form of the capture-format description. The
 * stored form writes the format code as four characters through formatIDString() and reads it back
 * through fourCC(). A code survives that trip only when every byte is below 0x80; otherwise the
 * text is "UNKN" and comes back as the code of those four letters. The hash uses the same fields
 * as operator== and leaves mReserved out of both.
 */
#include "AudioStreamBasicDescription.h"

#include "TavroNumbers.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <bit>

QString AudioStreamBasicDescription::formatIDString() const
{
    QString text;
    // Bytes are taken from the top 8 bits down, so the text reads in the order the code is written
    // in hex. Bytes below 0x80 are appended as they are, control characters included.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<char16_t>((mFormatID >> shift) & 0xFF);
        if (byte >= 0x80)
            return QStringLiteral("UNKN");
        text.append(QChar(byte));
    }
    return text;
}

quint32 AudioStreamBasicDescription::fourCC(const QString& text)
{
    // Counts user-perceived characters, so a letter followed by a combining mark counts as one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int characters = 0;
    while (finder.toNextBoundary() != -1)
        ++characters;
    if (characters != 4)
        return 0;
    const QByteArray bytes = text.toUtf8();
    quint32 code = 0;
    // A non-ASCII character takes several UTF-8 bytes, so only the first four bytes of such a text
    // are packed. Example: "aac " packs to 0x61616320.
    for (int i = 0; i < 4 && i < bytes.size(); ++i)
        code = code * 256 + static_cast<quint8>(bytes[i]);
    return code;
}

QString AudioStreamBasicDescription::summary() const
{
    // The rate is divided by 1000 before formatting, so it is shown in kilohertz.
    return QStringLiteral("Sample rate ") + TavroNumbers::shortestDouble(mSampleRate / 1000) +
           QStringLiteral(" kHz, ") + QString::number(mChannelsPerFrame) + QStringLiteral(" ch, ") +
           QString::number(mBitsPerChannel) + QStringLiteral(" bit");
}

size_t qHash(const AudioStreamBasicDescription& d, size_t seed) noexcept
{
    // Equal rates must hash alike, and 0.0 == -0.0.
    const quint64 rateBits = d.mSampleRate == 0 ? 0 : std::bit_cast<quint64>(d.mSampleRate);
    // Every other field goes in as its exact value, so descriptions that compare equal always hash
    // alike.
    return qHashMulti(seed, rateBits, d.mFormatID, d.mFormatFlags, d.mBytesPerPacket, d.mFramesPerPacket,
                      d.mBytesPerFrame, d.mChannelsPerFrame, d.mBitsPerChannel);
}

AudioStreamBasicDescription::CodableRep::CodableRep(const AudioStreamBasicDescription& d)
    : sampleRate(d.mSampleRate), formatID(d.formatIDString()), formatFlags(d.mFormatFlags),
      bytesPerPacket(d.mBytesPerPacket), framesPerPacket(d.mFramesPerPacket), bytesPerFrame(d.mBytesPerFrame),
      channelsPerFrame(d.mChannelsPerFrame), bitsPerChannel(d.mBitsPerChannel)
{
}

AudioStreamBasicDescription AudioStreamBasicDescription::CodableRep::streamDescription() const
{
    AudioStreamBasicDescription d;
    d.mSampleRate = sampleRate;
    d.mFormatID = fourCC(formatID);
    d.mFormatFlags = formatFlags;
    d.mBytesPerPacket = bytesPerPacket;
    d.mFramesPerPacket = framesPerPacket;
    d.mBytesPerFrame = bytesPerFrame;
    d.mChannelsPerFrame = channelsPerFrame;
    d.mBitsPerChannel = bitsPerChannel;
    // mReserved is not part of the stored form, so it is set to 0 rather than carried over.
    d.mReserved = 0;
    return d;
}

TavroJson::Json AudioStreamBasicDescription::CodableRep::toJson() const
{
    // The key names match those read by fromJson() one for one, and the format code is stored as
    // text, not as a number.
    TavroJson::Json json = TavroJson::Json::object();
    json["sampleRate"] = sampleRate;
    json["formatID"] = formatID;
    json["formatFlags"] = formatFlags;
    json["bytesPerPacket"] = bytesPerPacket;
    json["framesPerPacket"] = framesPerPacket;
    json["bytesPerFrame"] = bytesPerFrame;
    json["channelsPerFrame"] = channelsPerFrame;
    json["bitsPerChannel"] = bitsPerChannel;
    return json;
}

AudioStreamBasicDescription::CodableRep
AudioStreamBasicDescription::CodableRep::fromJson(const TavroJson::Json& json)
{
    using TavroJson::field;
    CodableRep rep;
    rep.sampleRate = field<double>(json, "sampleRate");
    rep.formatID = field<QString>(json, "formatID");
    rep.formatFlags = field<quint32>(json, "formatFlags");
    rep.bytesPerPacket = field<quint32>(json, "bytesPerPacket");
    rep.framesPerPacket = field<quint32>(json, "framesPerPacket");
    rep.bytesPerFrame = field<quint32>(json, "bytesPerFrame");
    rep.channelsPerFrame = field<quint32>(json, "channelsPerFrame");
    rep.bitsPerChannel = field<quint32>(json, "bitsPerChannel");
    return rep;
}
