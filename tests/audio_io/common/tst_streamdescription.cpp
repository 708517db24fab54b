/*
 * Checks AudioStreamBasicDescription's text forms and value rules: four-character format codes in
 * both directions, the one-line summary, equality and hashing, the JSON codable form and the
 * mapping to and from QAudioFormat. Most slots are data driven: each _data slot fills a table, and
 * every row runs through the slot of the same name. TestSupport's lpcm builds the linear PCM
 * descriptions most cases start from.
 */
#include "LinearPCM.h"
#include "common/AudioFormatMapping.h"
#include "common/AudioStreamBasicDescription.h"

#include <QSet>
#include <QtTest>

#include <limits>

using TestSupport::lpcm;

class TestStreamDescription : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatCodeTexts_data();
    void formatCodeTexts();
    void textToFormatCode_data();
    void textToFormatCode();
    void summary_data();
    void summary();
    void equalityAndHashing();
    void codableRepRoundTripsInKeyOrder();
    void codableRepNeedsEveryKey_data();
    void codableRepNeedsEveryKey();
    void qtFormatsMapBothWays_data();
    void qtFormatsMapBothWays();
};

void TestStreamDescription::formatCodeTexts_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("text");
    // The two high-byte rows expect the whole text to become UNKN, while the control-byte row
    // expects unprintable bytes to be kept as characters, not replaced.
    QTest::newRow("linear PCM") << kAudioFormatLinearPCM << "lpcm";
    QTest::newRow("AAC with a blank") << kAudioFormatMPEG4AAC << "aac ";
    QTest::newRow("high byte first") << 0x80616263u << "UNKN";
    QTest::newRow("high byte last") << 0x616263FFu << "UNKN";
    QTest::newRow("control bytes kept") << 0x61000162u << QString::fromLatin1("a\0\1b", 4);
}

void TestStreamDescription::formatCodeTexts()
{
    QFETCH(quint32, code);
    QFETCH(QString, text);
    AudioStreamBasicDescription d;
    d.mFormatID = code;
    QCOMPARE(d.formatIDString(), text);
}

void TestStreamDescription::textToFormatCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("code");
    // fourCC needs exactly four characters; three, five or none give 0.
    QTest::newRow("lpcm") << "lpcm" << kAudioFormatLinearPCM;
    QTest::newRow("aac and blank") << "aac " << kAudioFormatMPEG4AAC;
    QTest::newRow("three") << "abc" << 0u;
    QTest::newRow("five") << "abcde" << 0u;
    QTest::newRow("empty") << "" << 0u;
    // Four characters in five bytes: the first four bytes count.
    QTest::newRow("accent first") << QStringLiteral("\u00e9abc") << 0xC3A96162u;
    // "e" and a combining accent are one character: three in all.
    QTest::newRow("combining accent") << QStringLiteral("e\u0301ab") << 0u;
}

void TestStreamDescription::textToFormatCode()
{
    QFETCH(QString, text);
    QFETCH(quint32, code);
    QCOMPARE(AudioStreamBasicDescription::fourCC(text), code);
}

void TestStreamDescription::summary_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<quint32>("channels");
    QTest::addColumn<quint32>("bits");
    QTest::addColumn<QString>("text");
    // The rate is shown in kHz with at least one decimal: 48000 becomes 48.0, 22050 keeps both
    // decimals as 22.05, and a zero rate prints 0.0.
    QTest::newRow("44.1") << 44100.0 << 1u << 16u << "Sample rate 44.1 kHz, 1 ch, 16 bit";
    QTest::newRow("48 keeps its point") << 48000.0 << 2u << 24u << "Sample rate 48.0 kHz, 2 ch, 24 bit";
    QTest::newRow("22.05") << 22050.0 << 2u << 16u << "Sample rate 22.05 kHz, 2 ch, 16 bit";
    QTest::newRow("zero") << 0.0 << 0u << 0u << "Sample rate 0.0 kHz, 0 ch, 0 bit";
}

void TestStreamDescription::summary()
{
    QFETCH(double, rate);
    QFETCH(quint32, channels);
    QFETCH(quint32, bits);
    QFETCH(QString, text);
    QCOMPARE(lpcm(rate, channels, bits).summary(), text);
}

void TestStreamDescription::equalityAndHashing()
{
    AudioStreamBasicDescription a = lpcm(48000, 2, 16);
    AudioStreamBasicDescription b = a;
    // mReserved counts neither in equality nor in the hash, so two descriptions that differ only
    // there become one entry in a QSet.
    b.mReserved = 7;
    QVERIFY(a == b);
    QCOMPARE(qHash(a), qHash(b));
    QCOMPARE(QSet<AudioStreamBasicDescription>({a, b}).size(), 1);

    b = a;
    // Every flag bit counts: adding the big-endian flag alone makes the two unequal.
    b.mFormatFlags |= kAudioFormatFlagIsBigEndian;
    QVERIFY(!(a == b));

    AudioStreamBasicDescription zero = a, negativeZero = a;
    // Sample rates compare as doubles: +0.0 and -0.0 are equal and must hash alike, while NaN is
    // unequal even to itself, so such a description does not equal itself.
    zero.mSampleRate = 0.0;
    negativeZero.mSampleRate = -0.0;
    QVERIFY(zero == negativeZero);
    QCOMPARE(qHash(zero), qHash(negativeZero));

    AudioStreamBasicDescription notANumber = a;
    notANumber.mSampleRate = std::numeric_limits<double>::quiet_NaN();
    QVERIFY(!(notANumber == notANumber));
}

void TestStreamDescription::codableRepRoundTripsInKeyOrder()
{
    AudioStreamBasicDescription d = lpcm(44100, 2, 24);
    // Set to show that the reserved field is neither written nor read back.
    d.mReserved = 9;
    const TavroJson::Json json = d.codableRep().toJson();
    // Keys come out in a fixed order, not sorted; formatID is written as its text, and
    // bytesPerFrame is 2 channels times 24 bits over 8, which is 6.
    QCOMPARE(QString::fromUtf8(TavroJson::dump(json)),
             QStringLiteral(
                 "{\"sampleRate\":44100.0,\"formatID\":\"lpcm\",\"formatFlags\":12,\"bytesPerPacket\":6,"
                 "\"framesPerPacket\":1,\"bytesPerFrame\":6,\"channelsPerFrame\":2,\"bitsPerChannel\":24}"));
    const AudioStreamBasicDescription back(AudioStreamBasicDescription::CodableRep::fromJson(json));
    QVERIFY(back == d);
    QCOMPARE(back.mFormatID, kAudioFormatLinearPCM);
    QCOMPARE(back.mReserved, 0u);
}

void TestStreamDescription::codableRepNeedsEveryKey_data()
{
    QTest::addColumn<QString>("key");
    for (const char* key : {"sampleRate", "formatID", "formatFlags", "bytesPerPacket", "framesPerPacket",
                            "bytesPerFrame", "channelsPerFrame", "bitsPerChannel"})
        QTest::newRow(key) << QString::fromLatin1(key);
}

void TestStreamDescription::codableRepNeedsEveryKey()
{
    QFETCH(QString, key);
    // Each row drops one key; decoding must then throw DecodingError rather than fill the field
    // with a default.
    TavroJson::Json json = lpcm(48000, 1, 16).codableRep().toJson();
    json.erase(key.toStdString());
    QVERIFY_THROWS_EXCEPTION(TavroJson::DecodingError,
                             AudioStreamBasicDescription::CodableRep::fromJson(json));
}

void TestStreamDescription::qtFormatsMapBothWays_data()
{
    QTest::addColumn<int>("sampleFormat");
    QTest::addColumn<quint32>("bits");
    QTest::addColumn<quint32>("flags");
    // UInt8 carries no signed flag, the integer formats do, Float carries the float flag, and
    // every row is packed.
    QTest::newRow("8 bit unsigned") << int(QAudioFormat::UInt8) << 8u << kAudioFormatFlagIsPacked;
    QTest::newRow("16 bit") << int(QAudioFormat::Int16) << 16u
                            << (kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked);
    QTest::newRow("32 bit") << int(QAudioFormat::Int32) << 32u
                            << (kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked);
    QTest::newRow("float") << int(QAudioFormat::Float) << 32u
                           << (kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked);
}

void TestStreamDescription::qtFormatsMapBothWays()
{
    QFETCH(int, sampleFormat);
    QFETCH(quint32, bits);
    QFETCH(quint32, flags);
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(static_cast<QAudioFormat::SampleFormat>(sampleFormat));
    const AudioStreamBasicDescription d = AudioFormatMapping::description(format);
    QCOMPARE(d.mFormatID, kAudioFormatLinearPCM);
    QCOMPARE(d.mBitsPerChannel, bits);
    QCOMPARE(d.mFormatFlags, flags);
    // Two channels per frame: 16-bit samples give 4 bytes, 32-bit give 8.
    QCOMPARE(d.mBytesPerFrame, bits / 8 * 2);
    // Mapping back must give the very format the description was built from.
    QCOMPARE(AudioFormatMapping::audioFormat(d), std::optional<QAudioFormat>(format));

    // Qt has no 24-bit samples, and records linear PCM only.
    QVERIFY(!AudioFormatMapping::audioFormat(lpcm(48000, 2, 24)));
    AudioStreamBasicDescription aac = d;
    aac.mFormatID = kAudioFormatMPEG4AAC;
    QVERIFY(!AudioFormatMapping::audioFormat(aac));
}

QTEST_GUILESS_MAIN(TestStreamDescription)
#include "tst_streamdescription.moc"
