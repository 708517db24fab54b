/*
 * Tests TavroMediaInfo and its parts TavroStreamInfo and TavroFormatInfo, a record of a file's
 * streams and container details. The checks cover stream-type raw values, queries over the stream
 * list, text for durations, sizes, sample rates, channels and frame rates, JSON round trips,
 * rejection of malformed JSON, and equality and hashing. sample() builds one full record, and most
 * JSON tests change a copy of it. Sample depth, title, language and artwork are written to JSON
 * only when set. Depth, title and language are left out of equality and hash, while artwork is
 * included in both.
 */
#include "TestSupport.h"
#include "media/TavroMediaInfo.h"

#include <QtTest>

#include <cmath>
#include <limits>

using TavroJson::Json;

namespace {

// Builds a stream with only its index, type and codec name set, leaving every other field at its
// default.
TavroStreamInfo stream(qint64 index, TavroStreamType type, const QString& codec = QString())
{
    TavroStreamInfo s;
    s.index = index;
    s.type = type;
    s.codecName = codec;
    return s;
}

// An MP3 audio stream followed by a cover image stream, with container details and two tags, one
// holding a non-ASCII character so the round trip also covers text encoding.
TavroMediaInfo sample()
{
    TavroStreamInfo audio = stream(0, TavroStreamType::audio, QStringLiteral("mp3"));
    audio.codecLongName = QStringLiteral("MP3 (MPEG audio layer 3)");
    audio.duration = 215.04;
    audio.sampleRate = 44100;
    audio.channels = 2;
    audio.channelLayout = QStringLiteral("stereo");
    audio.bitRate = 320000;
    TavroStreamInfo cover = stream(1, TavroStreamType::image, QStringLiteral("mjpeg"));
    // The chained assignment sets both the displayed size and the coded size to 500.
    cover.width = cover.codedWidth = 500;
    cover.height = cover.codedHeight = 500;
    cover.frameRateNum = 90000;
    cover.frameRateDen = 1;
    TavroMediaInfo info;
    info.streams = {audio, cover};
    info.format.formatName = QStringLiteral("mp3");
    info.format.formatLongName = QStringLiteral("MP2/3 (MPEG audio layer 2/3)");
    info.format.duration = 215.04;
    // Beyond 2^53: must survive the JSON round trip exactly.
    info.format.size = (qint64(1) << 53) + 1;
    info.format.tags = {{QStringLiteral("title"), QStringLiteral("Caf\u00e9")},
                        {QStringLiteral("artist"), QStringLiteral("A")}};
    return info;
}

} // namespace

class TestMediaInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void streamTypeRawValues();
    void queriesOnStreams();
    void losslessCodecs_data();
    void losslessCodecs();
    void channelAndFrameRateTexts();
    void durationText_data();
    void durationText();
    void sizeText_data();
    void sizeText();
    void sampleRateText_data();
    void sampleRateText();
    void jsonRoundTrip();
    void jsonKeysInFieldOrder();
    void sampleDepthIsWrittenWhenKnown();
    void streamTitleIsWrittenWhenKnown();
    void jsonRejectsMalformed_data();
    void jsonRejectsMalformed();
    void equalityAndHash();
};

// rawValue and fromRawValue must round-trip every case in allCases order, and the hash of a type
// must equal the hash of its raw text.
void TestMediaInfo::streamTypeRawValues()
{
    QStringList raw;
    for (TavroStreamType type : TavroStreamTypes::allCases)
        raw << TavroStreamTypes::rawValue(type);
    QCOMPARE(raw, QStringList({QStringLiteral("audio"), QStringLiteral("video"), QStringLiteral("data"),
                               QStringLiteral("image"), QStringLiteral("unknown")}));
    for (TavroStreamType type : TavroStreamTypes::allCases)
        QCOMPARE(TavroStreamTypes::fromRawValue(TavroStreamTypes::rawValue(type)), std::optional(type));
    // Any other text gives nothing, not `unknown`.
    QCOMPARE(TavroStreamTypes::fromRawValue(u"Audio"), std::nullopt);
    QCOMPARE(TavroStreamTypes::fromRawValue(u"subtitle"), std::nullopt);
    QCOMPARE(qHash(TavroStreamType::image), qHash(QStringLiteral("image")));
}

// An empty record has no stream of any type and formats its zero duration and zero size.
void TestMediaInfo::queriesOnStreams()
{
    const TavroMediaInfo empty;
    for (TavroStreamType type : TavroStreamTypes::allCases) {
        QVERIFY(!empty.firstStream(type));
        QVERIFY(!empty.hasStream(type));
        QCOMPARE(empty.streamCount(type), 0);
    }
    QVERIFY(!empty.hasAudio() && !empty.hasVideo() && !empty.hasImage());
    QCOMPARE(empty.durationText(), QStringLiteral("0:00:00.00"));
    QCOMPARE(empty.sizeText(), QStringLiteral("0 Bytes"));

    TavroMediaInfo info;
    // firstStream follows list order: the first audio stream is the one with index 5, not the one
    // with index 7.
    info.streams = {stream(3, TavroStreamType::video),
                    stream(5, TavroStreamType::audio, QStringLiteral("aac")),
                    stream(7, TavroStreamType::audio, QStringLiteral("ac3"))};
    QCOMPARE(info.firstStream(TavroStreamType::audio)->index, 5);
    QCOMPARE(info.firstStream(TavroStreamType::audio)->codecName, QStringLiteral("aac"));
    QVERIFY(info.hasAudio() && info.hasVideo() && !info.hasImage());
    QVERIFY(!info.hasStream(TavroStreamType::data));
    QCOMPARE(info.streamCount(TavroStreamType::audio), 2);
    QCOMPARE(info.streamCount(TavroStreamType::video), 1);
    QCOMPARE(info.streamCount(TavroStreamType::data), 0);
    info.format.duration = 3725.5;
    info.format.size = 2048;
    // 3725.5 s is 1 h, 2 min and 5.5 s, giving "1:02:05.50". 2048 bytes is 2 × 1024, giving "2.00
    // KB".
    QCOMPARE(info.durationText(), QStringLiteral("1:02:05.50"));
    QCOMPARE(info.sizeText(), QStringLiteral("2.00 KB"));
}

// Matching ignores case, as the "FLAC" row shows, and a name that merely contains "pcm" counts, so
// adpcm_ima_wav is lossless. An empty codec name is not lossless.
void TestMediaInfo::losslessCodecs_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("lossless");
    QTest::newRow("FLAC upper case") << QStringLiteral("FLAC") << true;
    QTest::newRow("pcm_s24le") << QStringLiteral("pcm_s24le") << true;
    QTest::newRow("adpcm_ima_wav (substring)") << QStringLiteral("adpcm_ima_wav") << true;
    QTest::newRow("alac") << QStringLiteral("alac") << true;
    QTest::newRow("ape") << QStringLiteral("ape") << true;
    QTest::newRow("mp3") << QStringLiteral("mp3") << false;
    QTest::newRow("aac") << QStringLiteral("aac") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestMediaInfo::losslessCodecs()
{
    QFETCH(QString, codec);
    QFETCH(bool, lossless);
    QCOMPARE(stream(0, TavroStreamType::audio, codec).isLossless(), lossless);
}

// channelText prefers the layout name and falls back to the channel count followed by "ch". The
// frame rate is unknown when either the numerator or the denominator is 0. 30000/1001 = 29.97002…,
// which is printed with three decimals.
void TestMediaInfo::channelAndFrameRateTexts()
{
    TavroStreamInfo s;
    s.channels = 6;
    QCOMPARE(s.channelText(), QStringLiteral("6ch"));
    s.channelLayout = QStringLiteral("5.1(side)");
    QCOMPARE(s.channelText(), QStringLiteral("5.1(side)"));

    QCOMPARE(s.frameRate(), std::nullopt);
    QCOMPARE(s.frameRateText(), QStringLiteral("Unknown"));
    s.frameRateNum = 30000;
    s.frameRateDen = 1001;
    QCOMPARE(s.frameRateText(), QStringLiteral("29.970 fps"));
    s.frameRateDen = 0;
    QCOMPARE(s.frameRate(), std::nullopt);
    QCOMPARE(s.frameRateText(), QStringLiteral("Unknown"));
    s.frameRateNum = 0;
    s.frameRateDen = 25;
    QCOMPARE(s.frameRateText(), QStringLiteral("Unknown"));
}

void TestMediaInfo::durationText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("hours") << 3725.5 << QStringLiteral("1:02:05.50");
    QTest::newRow("truncated, not rounded") << 59.999 << QStringLiteral("0:00:59.99");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0:00:00.00");
    QTest::newRow("hours not padded") << 36000.0 * 3 + 1.05 << QStringLiteral("30:00:01.05");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("0:00:00.00");
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << QStringLiteral("0:00:00.00");
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << QStringLiteral("0:00:00.00");
    QTest::newRow("beyond 64 bits") << 1e300 << QStringLiteral("0:00:00.00");
}

void TestMediaInfo::durationText()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(TavroFormatInfo::formatDuration(seconds), text);
}

// Units step at 1024. A value just below the next unit shows as 1024.00 of the smaller one, e.g.
// 1048575 / 1024 = 1023.999…, which prints as 1024.00 KB. 5905580032 / 1073741824 = 5.5.
void TestMediaInfo::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << QStringLiteral("0 Bytes");
    QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 Bytes");
    QTest::newRow("1024") << qint64(1024) << QStringLiteral("1.00 KB");
    QTest::newRow("1048575") << qint64(1048575) << QStringLiteral("1024.00 KB");
    QTest::newRow("1048576") << qint64(1048576) << QStringLiteral("1.00 MB");
    QTest::newRow("1073741823") << qint64(1073741823) << QStringLiteral("1024.00 MB");
    QTest::newRow("1073741824") << qint64(1073741824) << QStringLiteral("1.00 GB");
    QTest::newRow("5.5 GB") << qint64(5905580032) << QStringLiteral("5.50 GB");
}

// The static formatSize and the member sizeText must agree for every row.
void TestMediaInfo::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(TavroFormatInfo::formatSize(bytes), text);
    TavroFormatInfo format;
    format.size = bytes;
    QCOMPARE(format.sizeText(), text);
}

// Zero or a negative rate gives "Auto". Any other rate is shown in kHz with trailing zeros
// dropped, so 44100 gives 44.1 and 11025 gives 11.025.
void TestMediaInfo::sampleRateText_data()
{
    QTest::addColumn<qint64>("hertz");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << QStringLiteral("Auto");
    QTest::newRow("-1") << qint64(-1) << QStringLiteral("Auto");
    QTest::newRow("8000") << qint64(8000) << QStringLiteral("8 kHz");
    QTest::newRow("48000") << qint64(48000) << QStringLiteral("48 kHz");
    QTest::newRow("44100") << qint64(44100) << QStringLiteral("44.1 kHz");
    QTest::newRow("22050") << qint64(22050) << QStringLiteral("22.05 kHz");
    QTest::newRow("11025") << qint64(11025) << QStringLiteral("11.025 kHz");
}

void TestMediaInfo::sampleRateText()
{
    QFETCH(qint64, hertz);
    QFETCH(QString, text);
    QCOMPARE(TavroMediaInfo::sampleRateText(hertz), text);
    // The decimal point must not follow the user's locale.
    TAVRO_USE_GERMAN_LOCALE(LC_NUMERIC);
    const QString localised = TavroMediaInfo::sampleRateText(hertz);
    // The C locale is restored before the QCOMPARE, because a failing QCOMPARE returns from the
    // slot and would otherwise leave the changed numeric locale in place.
    setlocale(LC_NUMERIC, "C");
    QCOMPARE(localised, text);
}

void TestMediaInfo::jsonRoundTrip()
{
    const TavroMediaInfo info = sample();
    const Json json = info.toJson();
    QVERIFY(!json.contains("artwork"));
    // Going through dumped text, not just the Json object, checks that a size of 2^53 + 1 survives
    // text encoding exactly. Absent artwork writes no key and reads back as absent.
    const TavroMediaInfo back = TavroMediaInfo::fromJson(TavroJson::parse(TavroJson::dump(json)));
    QCOMPARE(back, info);
    QCOMPARE(back.format.size, (qint64(1) << 53) + 1);
    QVERIFY(!back.artwork);

    TavroMediaInfo withArt = info;
    withArt.artwork = QByteArray("\xff\xd8\xff\xe0 jpeg", 9);
    const Json artJson = withArt.toJson();
    // Set artwork is written as Base64 text under "artwork".
    QCOMPARE(QString::fromStdString(artJson["artwork"].get<std::string>()),
             QString::fromLatin1(withArt.artwork->toBase64()));
    QCOMPARE(TavroMediaInfo::fromJson(TavroJson::parse(TavroJson::dump(artJson))), withArt);

    // An empty picture is still a picture.
    TavroMediaInfo emptyArt = info;
    emptyArt.artwork = QByteArray();
    QCOMPARE(TavroMediaInfo::fromJson(emptyArt.toJson()), emptyArt);
    QVERIFY(TavroMediaInfo::fromJson(emptyArt.toJson()).artwork.has_value());
}

void TestMediaInfo::jsonKeysInFieldOrder()
{
    const Json json = sample().toJson();
    // Walks the object in its stored order. The expected lists are in field order rather than
    // alphabetical order, so this relies on the Json type keeping insertion order.
    const auto keys = [](const Json& object) {
        QStringList list;
        for (auto it = object.begin(); it != object.end(); ++it)
            list << QString::fromStdString(it.key());
        return list.join(QLatin1Char(','));
    };
    QCOMPARE(keys(json), QStringLiteral("streams,format"));
    QCOMPARE(keys(json["streams"][0]),
             QStringLiteral("index,type,codecName,codecLongName,duration,sampleRate,channels,channelLayout,"
                            "bitRate,width,height,codedWidth,codedHeight,frameRateDen,frameRateNum"));
    QCOMPARE(keys(json["format"]), QStringLiteral("formatName,formatLongName,duration,size,tags"));
    QCOMPARE(json["streams"][1]["type"], Json("image"));
    QCOMPARE(json["format"]["tags"]["title"], Json("Caf\u00e9"));
}

// sampleFormat and bitsPerSample appear only on the stream where they are set; the cover stream
// carries neither key.
void TestMediaInfo::sampleDepthIsWrittenWhenKnown()
{
    TavroMediaInfo info = sample();
    info.streams[0].sampleFormat = QStringLiteral("s32");
    info.streams[0].bitsPerSample = 24;
    const Json json = info.toJson();
    QCOMPARE(json["streams"][0]["sampleFormat"], Json("s32"));
    QCOMPARE(json["streams"][0]["bitsPerSample"], Json(24));
    QCOMPARE(TavroMediaInfo::fromJson(json), info);
    QVERIFY(!json["streams"][1].contains("sampleFormat") && !json["streams"][1].contains("bitsPerSample"));
    // A record written before the depth was kept reads with it unknown.
    Json older = json;
    older["streams"][0].erase("sampleFormat");
    older["streams"][0].erase("bitsPerSample");
    const TavroMediaInfo read = TavroMediaInfo::fromJson(older);
    QCOMPARE(read.streams[0].sampleFormat, QString());
    QCOMPARE(read.streams[0].bitsPerSample, qint64(0));
    // They are carried, not compared: the older record equals the newer one.
    QCOMPARE(read, info);
    QCOMPARE(qHash(read), qHash(info));
    QCOMPARE(qHash(read.streams[0]), qHash(info.streams[0]));
}

// title and language are likewise written only for the stream that has them, and are read back
// unchanged.
void TestMediaInfo::streamTitleIsWrittenWhenKnown()
{
    TavroMediaInfo info = sample();
    info.streams[0].title = QStringLiteral("Commentary");
    info.streams[0].language = QStringLiteral("eng");
    const Json json = info.toJson();
    QCOMPARE(json["streams"][0]["title"], Json("Commentary"));
    QCOMPARE(json["streams"][0]["language"], Json("eng"));
    QVERIFY(!json["streams"][1].contains("title") && !json["streams"][1].contains("language"));
    const TavroMediaInfo read = TavroMediaInfo::fromJson(json);
    QCOMPARE(read.streams[0].title, info.streams[0].title);
    QCOMPARE(read.streams[0].language, info.streams[0].language);
    // A record written before they were kept reads without them, and equals the newer one.
    Json older = json;
    older["streams"][0].erase("title");
    older["streams"][0].erase("language");
    const TavroMediaInfo stored = TavroMediaInfo::fromJson(older);
    QCOMPARE(stored.streams[0].title, QString());
    QCOMPARE(stored, info);
    QCOMPARE(qHash(stored), qHash(info));
}

// Each row names one change to sample()'s JSON that fromJson must reject with a DecodingError.
// jsonRejectsMalformed matches the tokens by exact text.
void TestMediaInfo::jsonRejectsMalformed_data()
{
    QTest::addColumn<QByteArray>("mutation");
    QTest::newRow("stream type with capital") << QByteArray("type=Audio");
    QTest::newRow("unknown stream type text") << QByteArray("type=subtitle");
    QTest::newRow("missing index") << QByteArray("drop=index");
    QTest::newRow("index as text") << QByteArray("index=text");
    QTest::newRow("missing tags") << QByteArray("drop=tags");
    QTest::newRow("tag value not text") << QByteArray("tagnumber");
    QTest::newRow("streams not an array") << QByteArray("streams=object");
    QTest::newRow("artwork not Base64") << QByteArray("artwork=bad");
}

void TestMediaInfo::jsonRejectsMalformed()
{
    QFETCH(QByteArray, mutation);
    Json json = sample().toJson();
    // A reference into json, so edits made through it change the record that is decoded.
    Json& first = json["streams"][0];
    if (mutation == "type=Audio")
        first["type"] = "Audio";
    else if (mutation == "type=subtitle")
        first["type"] = "subtitle";
    else if (mutation == "drop=index")
        first.erase("index");
    else if (mutation == "index=text")
        first["index"] = "0";
    else if (mutation == "drop=tags")
        json["format"].erase("tags");
    else if (mutation == "tagnumber")
        json["format"]["tags"]["track"] = 3;
    else if (mutation == "streams=object")
        json["streams"] = Json::object();
    else if (mutation == "artwork=bad")
        json["artwork"] = "***";
    QVERIFY_THROWS_EXCEPTION(TavroJson::DecodingError, TavroMediaInfo::fromJson(json));
}

// Equality covers stream field values, stream order and the tag map, and equal records must hash
// alike.
void TestMediaInfo::equalityAndHash()
{
    const TavroMediaInfo a = sample();
    TavroMediaInfo b = sample();
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));

    b.streams[1].frameRateNum = 25;
    QVERIFY(a != b);
    b = sample();
    std::swap(b.streams[0], b.streams[1]);
    QVERIFY(a != b);
    b = sample();
    b.format.tags.insert(QStringLiteral("album"), QStringLiteral("X"));
    QVERIFY(a != b);

    // Absent and empty artwork differ, in equality and hash.
    TavroMediaInfo absent = sample();
    TavroMediaInfo empty = sample();
    empty.artwork = QByteArray();
    QVERIFY(absent != empty);
    QVERIFY(qHash(absent) != qHash(empty));

    // 0 and -0 are equal and hash alike; NaN is unequal to itself.
    TavroStreamInfo zero;
    TavroStreamInfo negativeZero;
    negativeZero.duration = -0.0;
    QCOMPARE(zero, negativeZero);
    QCOMPARE(qHash(zero), qHash(negativeZero));
    TavroFormatInfo f0;
    TavroFormatInfo f1;
    f1.duration = -0.0;
    QCOMPARE(qHash(f0), qHash(f1));
    TavroStreamInfo nan;
    nan.duration = std::numeric_limits<double>::quiet_NaN();
    QVERIFY(!(nan == nan));
}

QTEST_GUILESS_MAIN(TestMediaInfo)
#include "tst_mediainfo.moc"
