/*
 * Checks GainConfig (a gain method with its volume and loudness targets, a dual mono flag and a
 * name) against fixed expectations. It covers method names and titles, default values, the exact
 * JSON text it encodes, and strict decoding that rejects missing or mistyped keys. It also covers
 * the five built-in presets, the one-line summary, equality and hashing, and how out-of-range
 * stored targets are read back. fullText and fullValue hold the same settings as JSON text and as
 * a value, so most cases edit one and compare against the other. Persistence cases go through
 * TavroPersistence and a TavroDefaults backed by an ini file in a temporary directory, under the
 * key the window uses.
 */
#include "GainConfig.h"
#include "TavroPersistence.h"
#include "TestSupport.h"

#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

using TavroJson::Json;

namespace {

const char* const fullText =
    "{\"type\":\"RMS\",\"outputVolume\":-18.5,\"outputLoudness\":{\"integrated\":-23.0,"
    "\"range\":11.0,\"peak\":-1.0,\"threshold\":0.0},\"dualMono\":false,\"name\":\"Mine\"}";

// Built from a default-constructed TavroLoudnessSettings with three fields overwritten, so
// threshold keeps its default of 0, as fullText expects.
GainConfig fullValue()
{
    TavroLoudnessSettings loudness;
    loudness.integrated = -23;
    loudness.range = 11;
    loudness.peak = -1;
    return {.type = GainType::rms,
            .outputVolume = -18.5f,
            .outputLoudness = loudness,
            .dualMono = false,
            .name = "Mine"};
}

} // namespace

class TestGainConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gainTypes();
    void defaults();
    void encodesAllFiveKeysInOrder();
    void strictDecoding_data();
    void strictDecoding();
    void builtInPresets();
    void presetsRoundTrip();
    void summaryText_data();
    void summaryText();
    void equalityAndHash();
    void storedWindowSettings();
    void storedTargetsReadBackWithinRange_data();
    void storedTargetsReadBackWithinRange();
};

void TestGainConfig::gainTypes()
{
    // The order of allCases matters: the loop pairs each case by index with its raw value and
    // title, and the editor's method index and titles follow the same order.
    QCOMPARE(GainTypes::allCases(), (QList<GainType>{GainType::ebu, GainType::rms, GainType::peak}));
    const QStringList raw{"EBU", "RMS", "Peak"};
    const QStringList titles{"Loudness", "Volume", "Peak Limit"};
    for (int i = 0; i < 3; ++i) {
        const GainType type = GainTypes::allCases()[i];
        QCOMPARE(GainTypes::rawValue(type), raw[i]);
        QCOMPARE(GainTypes::title(type), titles[i]);
        QCOMPARE(GainTypes::fromRawValue(raw[i]), type);
        // Hashing a GainType must give the same result as hashing its raw text with the same seed;
        // for example, qHash(GainType::rms, 3) equals qHash(QString("RMS"), 3).
        QCOMPARE(qHash(type, 3), qHash(raw[i], 3));
    }
    QCOMPARE(GainTypes::detail(GainType::ebu),
             QString("Matches perceived loudness across tracks (broadcast standard)"));
    QCOMPARE(GainTypes::detail(GainType::rms), QString("Adjusts overall volume level (best for most music)"));
    QCOMPARE(GainTypes::detail(GainType::peak), QString("Prevents clipping by limiting maximum volume"));
    // fromRawValue matches exactly, so a different case, an empty text or a leading blank gives no
    // value rather than a nearest match.
    for (const char* text : {"ebu", "PEAK", "Rms", "", " EBU"})
        QCOMPARE(GainTypes::fromRawValue(text), std::nullopt);
}

void TestGainConfig::defaults()
{
    const GainConfig config;
    QCOMPARE(config.type, GainType::ebu);
    QCOMPARE(config.outputVolume, -20.0f);
    QCOMPARE(config.outputLoudness, TavroLoudnessSettings::standard);
    QCOMPARE(config.dualMono, true);
    QCOMPARE(config.name, QString());
    // A designated initializer that sets only type leaves every other member at its default
    // initializer, so outputVolume is still -20.
    const GainConfig partial{.type = GainType::peak};
    QCOMPARE(partial.outputVolume, -20.0f);
}

void TestGainConfig::encodesAllFiveKeysInOrder()
{
    // Compared as bytes, so key order, float formatting and the nested object's field order are
    // all part of the contract. The default case shows standard loudness as -16, 7, -2 and 0, and
    // the empty name is still written.
    QCOMPARE(TavroJson::dump(fullValue().toJson()), QByteArray(fullText));
    QCOMPARE(TavroJson::dump(GainConfig().toJson()),
             QByteArray("{\"type\":\"EBU\",\"outputVolume\":-20.0,\"outputLoudness\":{\"integrated\":-16.0,"
                        "\"range\":7.0,\"peak\":-2.0,\"threshold\":0.0},\"dualMono\":true,\"name\":\"\"}"));
}

void TestGainConfig::strictDecoding_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("decodes");

    // Each row starts from fullText and changes one thing, so a failing row points to the key it
    // touched.
    const Json full = TavroJson::parse(fullText);
    // Both helpers copy full before editing it, so every row sees the untouched object.
    const auto without = [&](const char* key) {
        Json json = full;
        json.erase(key);
        return TavroJson::dump(json);
    };
    const auto with = [&](const char* key, const Json& value) {
        Json json = full;
        json[key] = value;
        return TavroJson::dump(json);
    };
    // threshold sits inside outputLoudness, which the top-level helpers cannot reach, so it is
    // removed here by hand.
    Json noThreshold = full;
    noThreshold["outputLoudness"].erase("threshold");

    QTest::newRow("full") << QByteArray(fullText) << true;
    // Same values as fullText, with every key (nested ones included) in reverse order and whole
    // numbers written without a decimal part. Decoding must depend neither on order nor on 0
    // versus 0.0.
    QTest::newRow("other key order") << QByteArray(
                                            "{\"name\":\"Mine\",\"dualMono\":false,\"outputLoudness\":"
                                            "{\"threshold\":0,\"peak\":-1,\"range\":11,\"integrated\":-23},"
                                            "\"outputVolume\":-18.5,\"type\":\"RMS\"}")
                                     << true;
    // Unknown keys are ignored, while every known key is required and must have its own JSON type.
    QTest::newRow("extra key") << with("extra", 1) << true;
    QTest::newRow("no type") << without("type") << false;
    QTest::newRow("no outputVolume") << without("outputVolume") << false;
    QTest::newRow("no outputLoudness") << without("outputLoudness") << false;
    QTest::newRow("no dualMono") << without("dualMono") << false;
    QTest::newRow("no name") << without("name") << false;
    QTest::newRow("type ebu in lower case") << with("type", "ebu") << false;
    QTest::newRow("unknown type") << with("type", "LUFS") << false;
    QTest::newRow("outputVolume as text") << with("outputVolume", "-20") << false;
    QTest::newRow("dualMono as number") << with("dualMono", 1) << false;
    QTest::newRow("name null") << with("name", nullptr) << false;
    QTest::newRow("loudness without threshold") << TavroJson::dump(noThreshold) << false;
    // Valid JSON whose top level is an array, so parsing succeeds and only fromJson throws.
    QTest::newRow("not an object") << QByteArray("[]") << false;
}

void TestGainConfig::strictDecoding()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, decodes);
    if (decodes) {
        // A text that decodes must give exactly fullValue, which confirms that the extra key and
        // the other key order change nothing.
        QCOMPARE(GainConfig::fromJson(TavroJson::parse(text)), fullValue());
    } else {
        // Only TavroJson::DecodingError counts; another exception type or no exception fails the
        // row.
        QVERIFY_THROWS_EXCEPTION(TavroJson::DecodingError, GainConfig::fromJson(TavroJson::parse(text)));
    }
}

void TestGainConfig::builtInPresets()
{
    const QList<GainConfig> presets = GainConfig::builtInPresets();
    // The list order is fixed, with Default first and None last; the editor tests rely on this
    // when they expect None at index 4.
    QCOMPARE(presets.size(), 5);
    const QStringList names{"Default", "Podcast", "Music", "Streaming-video", "None"};
    const QList<GainType> types{GainType::ebu, GainType::ebu, GainType::rms, GainType::ebu, GainType::ebu};
    const QList<float> integrated{-24, -16, -16, -14, -16};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(presets[i].name, names[i]);
        QCOMPARE(presets[i].type, types[i]);
        QCOMPARE(presets[i].outputLoudness.integrated, integrated[i]);
        QCOMPARE(presets[i].outputLoudness.range, 7.0f);
        QCOMPARE(presets[i].outputLoudness.peak, -2.0f);
        QCOMPARE(presets[i].outputLoudness.threshold, 0.0f);
        QCOMPARE(presets[i].outputVolume, -20.0f);
        QVERIFY(presets[i].dualMono);
        QVERIFY(GainConfig::isBuiltInPreset(names[i]));
    }
    // The Default preset's loudness equals a default-constructed TavroLoudnessSettings, which
    // therefore has integrated -24. A default GainConfig instead uses
    // TavroLoudnessSettings::standard at -16.
    QCOMPARE(presets[0].outputLoudness, TavroLoudnessSettings());
    // Name lookup is exact, so a different case or a trailing blank is not a built-in name.
    QVERIFY(!GainConfig::isBuiltInPreset("music"));
    QVERIFY(!GainConfig::isBuiltInPreset("Music "));
    QVERIFY(!GainConfig::isBuiltInPreset(""));
}

void TestGainConfig::presetsRoundTrip()
{
    // Every preset must survive dump and parse unchanged.
    for (const GainConfig& preset : GainConfig::builtInPresets())
        QCOMPARE(GainConfig::fromJson(TavroJson::parse(TavroJson::dump(preset.toJson()))), preset);
    // Non-ASCII letters and embedded quotes exercise string escaping. The values -0.1 and -23.45
    // check that the written number reads back as the same float.
    GainConfig odd{.outputVolume = -0.1f, .name = "Ünï \"quoted\""};
    odd.outputLoudness.integrated = -23.45f;
    QCOMPARE(GainConfig::fromJson(TavroJson::parse(TavroJson::dump(odd.toJson()))), odd);
}

void TestGainConfig::summaryText_data()
{
    QTest::addColumn<GainConfig>("config");
    QTest::addColumn<QString>("text");
    // EBU summaries show integrated loudness in LUFS, and the other two methods show the target
    // volume in dB named RMS or PEAK. Each uses one decimal, so -3.26 becomes -3.3.
    QTest::newRow("default") << GainConfig() << "Integrated Loudness -16.0 LUFS";
    QTest::newRow("Music") << GainConfig::builtInPresets()[2] << "Target RMS volume -20.0 dB";
    QTest::newRow("peak") << GainConfig{.type = GainType::peak} << "Target PEAK volume -20.0 dB";
    QTest::newRow("rounded") << GainConfig{.type = GainType::rms, .outputVolume = -3.26f}
                             << "Target RMS volume -3.3 dB";
    GainConfig streaming = GainConfig::builtInPresets()[3];
    QTest::newRow("streaming") << streaming << "Integrated Loudness -14.0 LUFS";
}

void TestGainConfig::summaryText()
{
    QFETCH(GainConfig, config);
    QFETCH(QString, text);
    // The user's locale must not bring a decimal comma, neither Qt's nor the C library's.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    const QString underQt = config.summaryText();
    QLocale::setDefault(saved);
    QCOMPARE(underQt, text);
    TAVRO_USE_GERMAN_LOCALE(LC_NUMERIC);
    const QString summary = config.summaryText();
    // Reset to the C locale before comparing, so a failing row cannot leave a decimal comma
    // behind.
    std::setlocale(LC_NUMERIC, "C");
    QCOMPARE(summary, text);
}

void TestGainConfig::equalityAndHash()
{
    const GainConfig a;
    GainConfig b;
    b.name = "Named";
    // The name takes part in both equality and the hash.
    QVERIFY(a != b);
    QVERIFY(qHash(a, 1) != qHash(b, 1));

    GainConfig zero{.outputVolume = 0.0f};
    GainConfig negativeZero{.outputVolume = -0.0f};
    negativeZero.outputLoudness.threshold = -0.0f;
    zero.outputLoudness.threshold = 0.0f;
    // 0 and -0 compare equal, so their hashes must match too, or a QSet could hold both.
    QVERIFY(zero == negativeZero);
    QCOMPARE(qHash(zero, 9), qHash(negativeZero, 9));

    GainConfig nan{.outputVolume = std::numeric_limits<float>::quiet_NaN()};
    // A NaN volume makes a config unequal to itself, following float comparison.
    QVERIFY(!(nan == nan));
    QVERIFY(GainConfig{.type = GainType::rms} != a);
    // a and GainConfig() are equal, so the set keeps two entries: the default config and the named
    // one.
    QSet<GainConfig> set{a, b, GainConfig()};
    QCOMPARE(set.size(), 2);
}

void TestGainConfig::storedWindowSettings()
{
    QTemporaryDir dir;
    // Settings go to an ini file inside the temporary directory, which is removed with dir at the
    // end of the test.
    TavroDefaults defaults(dir.filePath("settings.ini"));
    const QString key = "user_select_gain_config_key";
    QVERIFY(TavroPersistence::save(fullValue(), key, false, defaults));
    // The stored bytes are exactly the compact JSON text.
    QCOMPARE(*defaults.data(key), QByteArray(fullText));
    QCOMPARE(TavroPersistence::load<GainConfig>(key, GainConfig(), false, defaults), fullValue());

    // A stored text without "dualMono": the window starts with the default settings.
    Json json = TavroJson::parse(fullText);
    json.erase("dualMono");
    QVERIFY(defaults.setData(TavroJson::dump(json), key));
    TestSupport::StdoutCapture out;
    // For a text that fails to decode, load returns the given fallback and writes one line to
    // standard output naming the type.
    QCOMPARE(TavroPersistence::load<GainConfig>(key, GainConfig(), false, defaults), GainConfig());
    QCOMPARE(out.lines().size(), 1);
    QVERIFY(out.lines()[0].startsWith("TavroPersistence.load(GainConfig) failed: "));
}

void TestGainConfig::storedTargetsReadBackWithinRange_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("stored");
    QTest::addColumn<float>("read");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The bounds are the settings sheet's sliders.
    QTest::newRow("integrated -200") << "integrated" << -200.0 << -70.0f;
    QTest::newRow("integrated -3") << "integrated" << -3.0 << -5.0f;
    // NaN is replaced with the field's default (-16 for integrated, -20 for volume), while
    // infinities clamp to the nearer bound like any other out-of-range value.
    QTest::newRow("integrated NaN") << "integrated" << nan << -16.0f;
    QTest::newRow("volume 1e30") << "outputVolume" << 1e30 << 0.0f;
    QTest::newRow("volume -inf") << "outputVolume" << -inf << -50.0f;
    QTest::newRow("volume inf") << "outputVolume" << inf << 0.0f;
    QTest::newRow("volume NaN") << "outputVolume" << nan << -20.0f;
    // A value inside the range is kept as stored, with no snapping to the slider step.
    QTest::newRow("volume in range, off the grid") << "outputVolume" << -3.27 << -3.27f;
    QTest::newRow("range 0") << "range" << 0.0 << 1.0f;
    QTest::newRow("range 1000") << "range" << 1000.0 << 50.0f;
    QTest::newRow("peak 3") << "peak" << 3.0 << 0.0f;
    QTest::newRow("peak -30") << "peak" << -30.0 << -9.0f;
}

void TestGainConfig::storedTargetsReadBackWithinRange()
{
    QFETCH(QString, field);
    QFETCH(double, stored);
    QFETCH(float, read);
    Json json = TavroJson::parse(fullText);
    // A reference into the parsed object, so assigning to slot changes json in place. outputVolume
    // is at the top level, and the others live under outputLoudness.
    Json& slot = field == "outputVolume" ? json["outputVolume"] : json["outputLoudness"][field.toStdString()];
    slot = stored;
    const GainConfig config = GainConfig::fromJson(json);
    const float value = field == "outputVolume" ? config.outputVolume
                        : field == "integrated" ? config.outputLoudness.integrated
                        : field == "range"      ? config.outputLoudness.range
                                                : config.outputLoudness.peak;
    QCOMPARE(value, read);
    // Every other field as stored.
    GainConfig others = config;
    GainConfig expected = fullValue();
    // The four numeric targets are zeroed in both copies, so the comparison checks only type,
    // threshold, dual mono and name.
    others.outputVolume = expected.outputVolume = 0;
    others.outputLoudness.integrated = expected.outputLoudness.integrated = 0;
    others.outputLoudness.range = expected.outputLoudness.range = 0;
    others.outputLoudness.peak = expected.outputLoudness.peak = 0;
    QCOMPARE(others, expected);

    // The same through the stored window settings, where a JSON text can hold it.
    if (!std::isfinite(stored))
        return;
    QTemporaryDir dir;
    TavroDefaults defaults(dir.filePath("settings.ini"));
    QVERIFY(defaults.setData(TavroJson::dump(json), "user_select_gain_config_key"));
    // This overload takes no fallback and returns a value that is empty on failure, which QVERIFY
    // checks before it is dereferenced.
    const auto loaded = TavroPersistence::load<GainConfig>("user_select_gain_config_key", false, defaults);
    QVERIFY(loaded);
    QCOMPARE(*loaded, config);
}

QTEST_GUILESS_MAIN(TestGainConfig)
#include "tst_gainconfig.moc"
