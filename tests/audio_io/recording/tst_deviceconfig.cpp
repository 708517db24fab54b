/*
 * Checks the JSON coding of TavroAudioDeviceConfig. The default encodes to a fixed text under
 * short keys and decodes back to an equal value, and each field takes part in equality. Decoding
 * must throw TavroJson::DecodingError on a missing, renamed or mistyped field.
 */
#include "recording/TavroAudioDeviceConfig.h"

#include <QtTest>

class TestDeviceConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultEncodesUnderTheShortKeys();
    void everyFieldCountsForEquality();
    void decodingIsStrict_data();
    void decodingIsStrict();
};

void TestDeviceConfig::defaultEncodesUnderTheShortKeys()
{
    const TavroAudioDeviceConfig config;
    // The stored keys differ from the field names: selectedDeviceName is written as
    // inputDeviceName, formatIndex as audioFmt and outputFormat as recorderParam.
    const QByteArray text = TavroJson::dump(config.toJson());
    QCOMPARE(text,
             QByteArray("{\"inputDeviceName\":\"\",\"audioFmt\":0,\"recorderParam\":{\"formatID\":\"m4a\","
                        "\"codecID\":\"aac_at\",\"sampleRate\":0,\"channelLayout\":\"Auto\","
                        "\"mode\":\"Constant bit rate\",\"bitrate\":320000}}"));
    QCOMPARE(TavroAudioDeviceConfig::fromJson(TavroJson::parse(text)), config);

    TavroAudioDeviceConfig chosen;
    // A non-ASCII device name and non-default format fields must survive a dump and parse
    // unchanged.
    chosen.selectedDeviceName = QStringLiteral("USB Micr\u00f3fono");
    chosen.formatIndex = 3;
    chosen.outputFormat.formatID = TavroFormatID::wav;
    chosen.outputFormat.codecID = TavroCodecID::pcm_s16le;
    chosen.outputFormat.sampleRate = 48000;
    QCOMPARE(TavroAudioDeviceConfig::fromJson(TavroJson::parse(TavroJson::dump(chosen.toJson()))), chosen);
}

void TestDeviceConfig::everyFieldCountsForEquality()
{
    const TavroAudioDeviceConfig base;
    TavroAudioDeviceConfig other = base;
    other.outputFormat.bitrate = 256000;
    // Changing any one of the three fields, even to a single space, makes the configs unequal.
    QVERIFY(!(other == base));
    other = base;
    other.formatIndex = 1;
    QVERIFY(!(other == base));
    other = base;
    other.selectedDeviceName = QStringLiteral(" ");
    QVERIFY(!(other == base));
}

void TestDeviceConfig::decodingIsStrict_data()
{
    QTest::addColumn<QByteArray>("json");
    const QByteArray format =
        "{\"formatID\":\"m4a\",\"codecID\":\"aac_at\",\"sampleRate\":0,\"channelLayout\":"
        "\"Auto\",\"mode\":\"Constant bit rate\",\"bitrate\":320000}";
    // Each row is one small departure from the valid default text: a missing key, field names used
    // as keys, a fraction or text for the index, a number for the name, a format without its mode,
    // or an array instead of an object.
    QTest::newRow("no audioFmt") << "{\"inputDeviceName\":\"\",\"recorderParam\":" + format + "}";
    QTest::newRow("field names as keys")
        << "{\"selectedDeviceName\":\"\",\"formatIndex\":0,\"recorderParam\":" + format + "}";
    QTest::newRow("fraction") << "{\"inputDeviceName\":\"\",\"audioFmt\":1.5,\"recorderParam\":" + format +
                                     "}";
    QTest::newRow("index as text") << "{\"inputDeviceName\":\"\",\"audioFmt\":\"0\",\"recorderParam\":" +
                                          format + "}";
    QTest::newRow("name as number") << "{\"inputDeviceName\":7,\"audioFmt\":0,\"recorderParam\":" + format +
                                           "}";
    QTest::newRow("format without mode") << QByteArray(
        "{\"inputDeviceName\":\"\",\"audioFmt\":0,\"recorderParam\":{\"formatID\":\"m4a\","
        "\"codecID\":\"aac_at\",\"sampleRate\":0,\"channelLayout\":\"Auto\",\"bitrate\":320000}}");
    QTest::newRow("not an object") << QByteArray("[]");
}

void TestDeviceConfig::decodingIsStrict()
{
    QFETCH(QByteArray, json);
    // Every row must throw rather than fall back to a default.
    QVERIFY_THROWS_EXCEPTION(TavroJson::DecodingError,
                             TavroAudioDeviceConfig::fromJson(TavroJson::parse(json)));
}

QTEST_GUILESS_MAIN(TestDeviceConfig)
#include "tst_deviceconfig.moc"
