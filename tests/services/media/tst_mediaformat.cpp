/*
 * Tests the tables that describe audio output formats and the TavroMediaFormat value built on
 * them. The tables cover the sample rates, channel layouts, bitrate modes and bitrates each codec
 * offers, and the codecs each container accepts. TavroMediaFormat is checked for its JSON form,
 * equality, hashing and the mapping from a quality level to a bitrate. Expected lists are written
 * as space-separated text and split with words(), while rawValues() and numbers() turn the
 * library's lists into text, so most checks are one QCOMPARE of two string lists. QtTest runs each
 * _data slot first to fill the rows that its slot of the same name then reads with QFETCH.
 */
#include "TestSupport.h"
#include "media/TavroMediaFormat.h"

#include <QtTest>

namespace {

using C = TavroCodecID;
using L = TavroChannelLayout;
using M = TavroBitrateMode;
using F = TavroFormatID;

// Maps each enum value to its raw text through the table that tavroEnumTable picks for the value's
// type, keeping the list's order so it can be compared against words() of the expected text.
template <typename E> QStringList rawValues(const QList<E>& values)
{
    QStringList texts;
    for (E value : values)
        texts << tavroEnumTable(value).rawValue(value);
    return texts;
}

// Prints each value in decimal, e.g. 44100 becomes "44100", so numeric tables compare as text
// lists in the same way as enum tables.
QStringList numbers(const QList<qint64>& values)
{
    QStringList texts;
    for (qint64 value : values)
        texts << QString::number(value);
    return texts;
}

using TestSupport::words;

// Starts from a complete WAV/pcm_s16le record with stereo layout, constant bit rate, and sample
// rate and bitrate 0, then overwrites only the two IDs. A row can therefore pair any container
// with any codec, including pairs that containerTables does not list.
TavroJson::Json formatJson(const char* formatID, const char* codecID)
{
    TavroJson::Json json =
        TavroJson::parse(R"({"formatID":"wav","codecID":"pcm_s16le","sampleRate":0,)"
                         R"("channelLayout":"Stereo","mode":"Constant bit rate","bitrate":0})");
    json["formatID"] = formatID;
    json["codecID"] = codecID;
    return json;
}

} // namespace

class TestMediaFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rawValuesAreExact_data();
    void rawValuesAreExact();
    void codecTables_data();
    void codecTables();
    void containerTables();
    void layouts();
    void defaultValue();
    void decoding_data();
    void decoding();
    void equalityAndHash();
    void quality_data();
    void quality();
};

// Rows check that raw-value lookup is exact and case-sensitive. "FLAC", "stereo" and "CBR" find
// nothing, and neither do "ogg", "aac" or the case name "flac_f", even though the raw values
// "flac" and "aac_at" exist.
void TestMediaFormat::rawValuesAreExact_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found"); // the raw text read back; empty for none
    QTest::newRow("flac") << "format"
                          << "flac"
                          << "flac";
    QTest::newRow("opus") << "format"
                          << "opus"
                          << "opus";
    QTest::newRow("FLAC") << "format"
                          << "FLAC"
                          << "";
    QTest::newRow("ogg") << "format"
                         << "ogg"
                         << "";
    QTest::newRow("flac_f case name") << "format"
                                      << "flac_f"
                                      << "";
    QTest::newRow("Stereo") << "layout"
                            << "Stereo"
                            << "Stereo";
    QTest::newRow("stereo") << "layout"
                            << "stereo"
                            << "";
    QTest::newRow("CBR") << "mode"
                         << "CBR"
                         << "";
    QTest::newRow("Variable bit rate") << "mode"
                                       << "Variable bit rate"
                                       << "Variable bit rate";
    QTest::newRow("aac_at") << "codec"
                            << "aac_at"
                            << "aac_at";
    QTest::newRow("aac") << "codec"
                         << "aac"
                         << "";
}

void TestMediaFormat::rawValuesAreExact()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, found);
    // Parses the text with the given table and, when that yields a value, writes it back to raw
    // text. An unknown text gives an empty QString, which is what a "found" of "" expects.
    const auto back = [](const auto& table, const QString& t) {
        const auto value = table.fromRawValue(t);
        return value ? table.rawValue(*value) : QString();
    };
    // Any kind other than format, layout or mode is looked up in the codec table.
    if (kind == "format")
        QCOMPARE(back(tavroFormatIDTable, text), found);
    else if (kind == "layout")
        QCOMPARE(back(tavroChannelLayoutTable, text), found);
    else if (kind == "mode")
        QCOMPARE(back(tavroBitrateModeTable, text), found);
    else
        QCOMPARE(back(tavroCodecIDTable, text), found);
}

// One row per codec, giving its tables in the order the library returns them, since order is
// compared as well as content. The shared rate strings differ in more than their members: mpeg and
// lossless list 22050 before 24000 and 11025 before 12000, while pcm lists them the other way
// round.
void TestMediaFormat::codecTables_data()
{
    QTest::addColumn<C>("codec");
    QTest::addColumn<QString>("rates");
    QTest::addColumn<QString>("layouts");
    QTest::addColumn<QString>("modes");
    QTest::addColumn<QString>("bitrates");
    QTest::addColumn<int>("factor");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<int>("bitDepth");

    const char* mpeg = "0 44100 48000 32000 22050 24000 16000 11025 12000 8000";
    const char* pcm = "0 44100 48000 96000 88200 32000 24000 22050 16000 12000 11025 8000";
    const char* lossless = "0 44100 48000 96000 88200 32000 22050 24000 16000 11025 12000 8000";
    const char* pcmLayouts = "Auto Mono Stereo 2.1 5.1(side) 7.1(wide)";
    // Mode raw values contain spaces, which words() would split. The expected modes therefore use
    // underscores, and codecTables replaces spaces in the actual values before comparing.
    const char* both = "Constant_bit_rate Variable_bit_rate";
    // Ascending list shared by ac3 and eac3. decoding_data relies on its first entry, 32000.
    const char* ac3Rates =
        "32000 40000 48000 56000 64000 80000 96000 112000 128000 160000 192000 224000 256000 "
        "320000 384000 448000 512000 576000 640000";
    QTest::newRow("libmp3lame") << C::libmp3lame << mpeg << "Auto Mono Stereo" << both
                                << "320000 288000 256000 224000 192000 160000 128000 96000 64000 32000" << 60
                                << false << 0;
    QTest::newRow("pcm_s16be") << C::pcm_s16be << pcm << pcmLayouts << ""
                               << "" << 90 << true << 16;
    QTest::newRow("pcm_s16le") << C::pcm_s16le << pcm << pcmLayouts << ""
                               << "" << 90 << true << 16;
    QTest::newRow("pcm_f32le") << C::pcm_f32le << pcm << pcmLayouts << ""
                               << "" << 90 << true << 32;
    QTest::newRow("pcm_s32le") << C::pcm_s32le << pcm << pcmLayouts << ""
                               << "" << 90 << true << 32;
    QTest::newRow("mp2") << C::mp2 << "0 44100 48000 32000 24000 22050 16000"
                         << "Auto Mono Stereo"
                         << "Constant_bit_rate"
                         << "384000 352000 320000 288000 256000 224000 192000 160000 128000 96000" << 40
                         << false << 0;
    QTest::newRow("aac_at") << C::aac_at << mpeg << "Auto Mono Stereo 3.0 5.1(side) 7.1(wide)" << both
                            << "256000 224000 192000 160000 128000 64000" << 65 << false << 0;
    QTest::newRow("alac_at") << C::alac_at << lossless << "Auto Mono Stereo 3.0 2.1 5.1(side) 7.1(wide)"
                             << ""
                             << "" << 100 << true << 0;
    QTest::newRow("flac") << C::flac << lossless << pcmLayouts << ""
                          << "" << 100 << true << 0;
    QTest::newRow("libopus")
        << C::libopus << "0 48000 24000 16000 12000 8000"
        << "Auto Mono Stereo" << both
        << "384000 352000 320000 288000 256000 224000 192000 160000 128000 96000 64000 32000" << 50 << false
        << 0;
    QTest::newRow("ac3") << C::ac3 << "0 44100 48000 32000"
                         << "Auto Mono Stereo 2.1 5.1(side)"
                         << "Constant_bit_rate" << ac3Rates << 100 << false << 0;
    QTest::newRow("eac3") << C::eac3 << "0 44100 48000 32000"
                          << "Auto Mono Stereo 2.1 5.1(side)"
                          << "Constant_bit_rate" << ac3Rates << 100 << false << 0;
    QTest::newRow("libvorbis") << C::libvorbis << mpeg << "Auto Mono Stereo 3.0 2.1" << both
                               << "320000 288000 256000 224000 192000 160000 128000 96000" << 55 << false
                               << 0;
}

// Besides the tables, checks the per-codec flags against codec identity: only pcm_s16be is
// big-endian, only pcm_f32le is float, and only libopus counts as Opus.
void TestMediaFormat::codecTables()
{
    QFETCH(C, codec);
    QFETCH(QString, rates);
    QFETCH(QString, layouts);
    QFETCH(QString, modes);
    QFETCH(QString, bitrates);
    QFETCH(int, factor);
    QFETCH(bool, lossless);
    QFETCH(int, bitDepth);
    QCOMPARE(numbers(TavroCodecIDs::sampleRates(codec)), words(rates.toLatin1()));
    QCOMPARE(rawValues(TavroCodecIDs::channelLayouts(codec)), words(layouts.toLatin1()));
    QCOMPARE(rawValues(TavroCodecIDs::bitrateModes(codec)).replaceInStrings(" ", "_"),
             words(modes.toLatin1()));
    QCOMPARE(numbers(TavroCodecIDs::bitrates(codec)), words(bitrates.toLatin1()));
    QCOMPARE(TavroCodecIDs::factor(codec), factor);
    QCOMPARE(TavroCodecIDs::isLossless(codec), lossless);
    QCOMPARE(TavroCodecIDs::bitDepth(codec), bitDepth);
    QCOMPARE(TavroCodecIDs::isBigEndian(codec), codec == C::pcm_s16be);
    QCOMPARE(TavroCodecIDs::isFloat(codec), codec == C::pcm_f32le);
    QCOMPARE(TavroCodecIDs::isOpus(codec), codec == C::libopus);
    // Only the two platform encoders get another name on the command line.
    const QString raw = tavroCodecIDTable.rawValue(codec);
    // The expected encoder name is the raw value itself, except that aac_at maps to "aac" and
    // alac_at to "alac".
    QCOMPARE(TavroCodecIDs::ffmpegEncoderName(codec), raw == "aac_at"    ? QString("aac")
                                                      : raw == "alac_at" ? QString("alac")
                                                                         : raw);
}

// The expected map lists each container's codecs in the order codecs() returns them. Because the
// loop walks allCases(), it also pins the container order, aiff first and opus last. Raw values
// differ from case names here: flac_f reads "flac" and opus_f reads "opus".
void TestMediaFormat::containerTables()
{
    const QMap<F, QString> expected{
        {F::aiff, "pcm_s16be"},
        {F::mp2, "mp2"},
        {F::mp3, "libmp3lame"},
        {F::m4a, "aac_at alac_at"},
        {F::flac_f, "flac"},
        {F::wav, "pcm_s16le pcm_s16be pcm_s32le pcm_f32le"},
        {F::oga, "libvorbis libopus flac"},
        {F::mka, "aac_at libmp3lame ac3 eac3 libvorbis flac pcm_s16le alac_at libopus"},
        {F::opus_f, "libopus"},
    };
    QStringList order;
    for (F format : tavroFormatIDTable.allCases()) {
        order << tavroFormatIDTable.rawValue(format);
        QCOMPARE(rawValues(TavroFormatIDs::codecs(format)), words(expected[format].toLatin1()));
    }
    QCOMPARE(order, words("aiff mp2 mp3 m4a flac wav oga mka opus"));
    // allCases() on the codec table can be evaluated as constexpr. Its order is copied into a
    // QList so that rawValues can read it.
    constexpr auto codecs = tavroCodecIDTable.allCases();
    QCOMPARE(
        rawValues(QList<C>(codecs.begin(), codecs.end())),
        words("libmp3lame pcm_s16be pcm_s16le pcm_f32le pcm_s32le mp2 aac_at alac_at flac libopus ac3 eac3 "
              "libvorbis"));
    // Display names are separate from raw values: opus_f shows as "Ogg Opus" and m4a as "MP4
    // Audio".
    QCOMPARE(TavroFormatIDs::displayName(F::opus_f), QString("Ogg Opus"));
    QCOMPARE(TavroFormatIDs::displayName(F::m4a), QString("MP4 Audio"));
    QCOMPARE(TavroCodecIDs::displayName(C::alac_at), QString("Apple Lossless Audio Codec (Apple)"));
}

// Walks the layouts in table order, reading each one's ffmpeg name, channel count and layout tag,
// with the tag printed in hex. The first case gives the same name, count and tag as stereo, which
// equalityAndHash relies on to have two cases that share one tool name.
void TestMediaFormat::layouts()
{
    QStringList names, counts, tags;
    for (L layout : tavroChannelLayoutTable.allCases()) {
        names << TavroChannelLayouts::ffmpegName(layout);
        counts << QString::number(TavroChannelLayouts::channelCount(layout));
        tags << QString::number(TavroChannelLayouts::layoutTag(layout), 16);
    }
    QCOMPARE(names, words("stereo mono stereo 3.0 2.1 5.1(side) 7.1(wide)"));
    QCOMPARE(counts, words("2 1 2 3 3 6 8"));
    QCOMPARE(tags, words("650002 640001 650002 720003 720003 7c0006 800008"));
}

// A default-constructed format is MP3 with libmp3lame at 320000 in constant bit rate, with sample
// rate 0 and layout Auto. Comparing the full dump also pins the key order. description() joins the
// display names, the sample rate in Hz and the raw layout and mode texts.
void TestMediaFormat::defaultValue()
{
    const TavroMediaFormat format;
    QCOMPARE(TavroJson::dump(format.toJson()),
             QByteArray(R"({"formatID":"mp3","codecID":"libmp3lame","sampleRate":0,"channelLayout":"Auto",)"
                        R"("mode":"Constant bit rate","bitrate":320000})"));
    QCOMPARE(format.description(),
             QString("MP3 Audio, MPEG audio layer 3 (lame), 0 Hz, Auto, Constant bit rate"));
    // Decoding the default's own JSON must give back an equal value.
    QCOMPARE(TavroMediaFormat::fromJson(format.toJson()), format);

    // Brace initialisation takes format, codec, sample rate, layout, mode and bitrate in that
    // order, as the dump below shows.
    TavroMediaFormat aac{F::m4a, C::aac_at, 48000, L::surround_5_1, M::VBR, 192000};
    QCOMPARE(
        TavroJson::dump(aac.toJson()),
        QByteArray(R"j({"formatID":"m4a","codecID":"aac_at","sampleRate":48000,"channelLayout":"5.1(side)",)j"
                   R"j("mode":"Variable bit rate","bitrate":192000})j"));
    QCOMPARE(aac.description(),
             QString("MP4 Audio, Advanced Audio Coding (Apple), 48000 Hz, 5.1(side), Variable bit rate"));
}

// Each row decodes formatJson output, which has bitrate 0 unless changed, and gives the values
// fromJson settles on. For a codec with a bitrate list, 0 becomes that list's first entry: 32000
// for eac3, 384000 for libopus and 320000 for libmp3lame. pcm_s16le keeps 0, a negative bitrate is
// kept as it is, and a container/codec pair not in containerTables still decodes.
void TestMediaFormat::decoding_data()
{
    QTest::addColumn<QByteArray>("json"); // empty: fails to decode
    QTest::addColumn<qint64>("bitrate");
    QTest::addColumn<qint64>("sampleRate");

    QTest::newRow("pcm: 0 stays 0") << TavroJson::dump(formatJson("wav", "pcm_s16le")) << qint64(0)
                                    << qint64(0);
    QTest::newRow("eac3: first of the ascending list")
        << TavroJson::dump(formatJson("mka", "eac3")) << qint64(32000) << qint64(0);
    QTest::newRow("libopus") << TavroJson::dump(formatJson("opus", "libopus")) << qint64(384000) << qint64(0);
    auto json = formatJson("mp3", "libmp3lame");
    json["bitrate"] = -5;
    json["sampleRate"] = 44100;
    QTest::newRow("negative kept") << TavroJson::dump(json) << qint64(-5) << qint64(44100);
    // wav with libmp3lame is not a listed pair, yet the bitrate is still taken from libmp3lame's
    // own list.
    json = formatJson("wav", "libmp3lame");
    QTest::newRow("a pair outside the tables is kept")
        << TavroJson::dump(json) << qint64(320000) << qint64(0);
}

void TestMediaFormat::decoding()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, bitrate);
    QFETCH(qint64, sampleRate);
    const TavroMediaFormat format = TavroMediaFormat::fromJson(TavroJson::parse(json));
    QCOMPARE(format.bitrate, bitrate);
    QCOMPARE(format.sampleRate, sampleRate);
    // Every row keeps the "Stereo" layout that formatJson writes.
    QCOMPARE(format.channelLayout, L::stereo);
}

void TestMediaFormat::equalityAndHash()
{
    using TavroJson::DecodingError;
    // Returns true only when fromJson throws a DecodingError whose coding path is exactly the one
    // given key. A decode that succeeds, or one that fails at another path, gives false.
    const auto fails = [](TavroJson::Json json, const char* key) {
        try {
            TavroMediaFormat::fromJson(json);
        } catch (const DecodingError& e) {
            return e.codingPath() == QStringList{QString::fromLatin1(key)};
        }
        return false;
    };
    // Each step breaks one key and restores the one broken before it, so only one thing is wrong
    // at a time: a missing mode, a mode that is not a raw value, a sample rate given as text, and
    // an unknown format ID.
    auto json = formatJson("wav", "pcm_s16le");
    json.erase("mode");
    QVERIFY(fails(json, "mode"));
    json["mode"] = "CBR";
    QVERIFY(fails(json, "mode"));
    json["mode"] = "Constant bit rate";
    json["sampleRate"] = "0";
    QVERIFY(fails(json, "sampleRate"));
    json["sampleRate"] = 0;
    json["formatID"] = "ogg";
    QVERIFY(fails(json, "formatID"));

    // Equal values must hash alike under the same seed. Auto and stereo share an ffmpeg name, yet
    // they still differ in both equality and hash.
    TavroMediaFormat a, b;
    b.bitrate = 256000;
    QVERIFY(a != b);
    b.bitrate = a.bitrate;
    QVERIFY(a == b);
    QCOMPARE(qHash(a, 3), qHash(b, 3));
    b.channelLayout = L::stereo; // equal tool name, another case
    QVERIFY(a != b);
    QVERIFY(qHash(a, 3) != qHash(b, 3));
}

// Rows give the bitrate that setQuality picks for each codec and quality level, starting from a
// bitrate of 1. alac_at gets 0 at both ends of the range. Quality 100, which is not among
// qualities(), gives 128000 for libmp3lame.
void TestMediaFormat::quality_data()
{
    QTest::addColumn<C>("codec");
    QTest::addColumn<int>("quality");
    QTest::addColumn<qint64>("bitrate");
    QTest::newRow("lame min") << C::libmp3lame << 0 << qint64(64000);
    QTest::newRow("lame low") << C::libmp3lame << 32 << qint64(128000);
    QTest::newRow("lame high") << C::libmp3lame << 96 << qint64(256000);
    QTest::newRow("lame other") << C::libmp3lame << 100 << qint64(128000);
    QTest::newRow("vorbis medium") << C::libvorbis << 64 << qint64(128000);
    QTest::newRow("opus max") << C::libopus << 127 << qint64(128000);
    QTest::newRow("aac min") << C::aac_at << 0 << qint64(32000);
    QTest::newRow("aac medium") << C::aac_at << 64 << qint64(128000);
    QTest::newRow("aac max") << C::aac_at << 127 << qint64(320000);
    QTest::newRow("alac max") << C::alac_at << 127 << qint64(0);
    QTest::newRow("alac min") << C::alac_at << 0 << qint64(0);
}

// expected is a copy of the format with only the bitrate changed, so comparing whole values checks
// that setQuality alters nothing else. After each row, quality() reports high. qualities() lists
// its levels highest first, and qualityTitle names only those levels, giving "Unknown" for 100 and
// -1.
void TestMediaFormat::quality()
{
    QFETCH(C, codec);
    QFETCH(int, quality);
    QFETCH(qint64, bitrate);
    TavroMediaFormat format{F::mka, codec, 44100, L::mono, M::VBR, 1};
    TavroMediaFormat expected = format;
    format.setQuality(quality);
    expected.bitrate = bitrate;
    QCOMPARE(format, expected);
    QCOMPARE(format.quality(), int(TavroAudioQuality::high));

    QCOMPARE(TavroMediaFormat::qualities(), (QList<int>{127, 96, 64, 32, 0}));
    QStringList titles;
    for (int q : {0, 32, 64, 96, 127, 100, -1})
        titles << TavroMediaFormat::qualityTitle(q);
    QCOMPARE(titles, words("Min Low Medium High Max Unknown Unknown"));
}

QTEST_GUILESS_MAIN(TestMediaFormat)
#include "tst_mediaformat.moc"
