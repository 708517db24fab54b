/*
 * Pins down how TavroJson writes and reads values. UUIDs are written upper-case without braces,
 * URLs in encoded form, byte arrays as base64 text, and floats in their short form. Object keys
 * keep insertion order and 64-bit integers stay exact. Typed reads go through get<T> on a value or
 * field<T> and optionalField<T> on an object key, and they refuse values of the wrong kind rather
 * than convert them. Every failure, including unparsable text, surfaces as a DecodingError whose
 * kind and codingPath the tests inspect. Dates are stored as seconds counted from the start of
 * 2001 UTC, and text-keyed QMaps round-trip as JSON objects.
 */
#include "TavroJson.h"

#include <QtTest>

using namespace TavroJson;

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesQtValuesInTheirStoredForms();
    void keepsKeyOrderAndExactIntegers();
    void strictReads_data();
    void strictReads();
    void datesCountFrom2001();
    void decodingErrorsCarryTheirPath();
    void textKeyedMaps();
    void textKeyedMapFailures_data();
    void textKeyedMapFailures();
};

void TestJson::writesQtValuesInTheirStoredForms()
{
    Json j = Json::object();
    j["uuid"] = QUuid(QStringLiteral("{6f1c2a9e-0b7d-4c3e-9a51-0123456789ab}"));
    // The space and the é are percent-encoded, the é as its two UTF-8 bytes, as the expected text
    // shows.
    j["url"] = QUrl::fromLocalFile(QStringLiteral("/d/a b/\u00e9.mp3"));
    j["data"] = QByteArray("hi!?");
    j["text"] = QStringLiteral("Caf\u00e9");
    // fromFloat makes 0.1f print as 0.1. Widened to double, the same value would print extra
    // digits such as 0.10000000149011612.
    j["float"] = fromFloat(0.1f);
    // Keys come out in insertion order (uuid, url, data, text, float), not sorted.
    QCOMPARE(
        dump(j),
        QByteArray(R"({"uuid":"6F1C2A9E-0B7D-4C3E-9A51-0123456789AB","url":"file:///d/a%20b/%C3%A9.mp3",)"
                   R"("data":"aGkhPw==","text":"Café","float":0.1})"));

    // Round trip: each field decodes back to the exact value it was written from.
    const Json back = parse(dump(j));
    QCOMPARE(field<QUuid>(back, "uuid"), QUuid(QStringLiteral("6f1c2a9e-0b7d-4c3e-9a51-0123456789ab")));
    QCOMPARE(field<QUrl>(back, "url"), QUrl::fromLocalFile(QStringLiteral("/d/a b/\u00e9.mp3")));
    QCOMPARE(field<QByteArray>(back, "data"), QByteArray("hi!?"));
    // An exact float comparison works because the short text parses back to the same float.
    QCOMPARE(field<float>(back, "float"), 0.1f);
}

void TestJson::keepsKeyOrderAndExactIntegers()
{
    Json j = Json::object();
    // An empty QString is written as "" rather than null.
    j["inputDeviceName"] = QString();
    j["audioFmt"] = 0;
    // 2^53 + 1 = 9007199254740993 is the first integer a double cannot hold, so it survives only
    // if integers stay integers through both dump and parse.
    j["size"] = (qint64(1) << 53) + 1;
    QCOMPARE(dump(j), QByteArray(R"({"inputDeviceName":"","audioFmt":0,"size":9007199254740993})"));
    QCOMPARE(field<qint64>(parse(dump(j)), "size"), (qint64(1) << 53) + 1);
}

void TestJson::strictReads_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("ok");
    QTest::newRow("int from 1.5") << QByteArray("1.5") << "int" << false;
    // 2.0 is accepted as an int because it has no fractional part; 1.5 above is refused.
    QTest::newRow("int from 2.0") << QByteArray("2.0") << "int" << true;
    QTest::newRow("int from text") << QByteArray("\"2\"") << "int" << false;
    // The quint32 range is 0 to 4294967295 (2^32 − 1): -1 and 2^32 fail, and the maximum itself
    // passes.
    QTest::newRow("uint32 from -1") << QByteArray("-1") << "uint32" << false;
    QTest::newRow("uint32 above range") << QByteArray("4294967296") << "uint32" << false;
    QTest::newRow("uint32 max") << QByteArray("4294967295") << "uint32" << true;
    // There is no coercion here: 0 is not a bool, null is not a string, but an integer is a valid
    // double.
    QTest::newRow("bool from 0") << QByteArray("0") << "bool" << false;
    QTest::newRow("bool from true") << QByteArray("true") << "bool" << true;
    QTest::newRow("double from int") << QByteArray("3") << "double" << true;
    QTest::newRow("string from null") << QByteArray("null") << "string" << false;
    QTest::newRow("uuid from garbage") << QByteArray("\"nope\"") << "uuid" << false;
    QTest::newRow("bytes not base64") << QByteArray("\"@@@\"") << "bytes" << false;
}

void TestJson::strictReads()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, type);
    QFETCH(bool, ok);
    // Parsing succeeds for every row; only the typed read below may throw.
    const Json value = parse(json);
    bool decoded = true;
    try {
        if (type == QLatin1String("int"))
            get<int>(value);
        else if (type == QLatin1String("uint32"))
            get<quint32>(value);
        else if (type == QLatin1String("bool"))
            get<bool>(value);
        else if (type == QLatin1String("double"))
            get<double>(value);
        else if (type == QLatin1String("string"))
            get<QString>(value);
        else if (type == QLatin1String("uuid"))
            get<QUuid>(value);
        else if (type == QLatin1String("bytes"))
            get<QByteArray>(value);
    } catch (const DecodingError&) {
        // Only a DecodingError counts as a refusal; any other exception escapes and fails the
        // test.
        decoded = false;
    }
    QCOMPARE(decoded, ok);
}

void TestJson::datesCountFrom2001()
{
    // One minute past the 2001 reference instant in UTC, so it encodes as 60 seconds.
    const QDateTime date = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 0), Qt::UTC);
    QCOMPARE(fromDate(date).get<double>(), 60.0);
    // Fractional seconds decode to milliseconds: 60.5 gives the same instant plus 500 ms.
    QCOMPARE(get<QDateTime>(Json(60.5)), date.addMSecs(500));
}

void TestJson::decodingErrorsCarryTheirPath()
{
    const Json j = parse(R"({"config":{"flag":1}})");
    try {
        // The read starts at the nested "config" object, so the coding path holds only "flag" and
        // not the outer key.
        field<bool>(j.at("config"), "flag");
        QFAIL("decoded a number as a bool");
    } catch (const DecodingError& e) {
        QCOMPARE(e.kind(), DecodingError::Kind::typeMismatch);
        QCOMPARE(e.codingPath(), QStringList{QStringLiteral("flag")});
    }
    try {
        field<bool>(j, "missing");
        QFAIL("missing key decoded");
    } catch (const DecodingError& e) {
        QCOMPARE(e.kind(), DecodingError::Kind::keyNotFound);
    }
    // Malformed text throws the same DecodingError type rather than a separate parse error.
    QVERIFY_THROWS_EXCEPTION(DecodingError, parse("{not json"));
    // An absent key read through optionalField yields nullopt instead of throwing keyNotFound.
    QCOMPARE(optionalField<QString>(j, "absent"), std::nullopt);
}

void TestJson::textKeyedMaps()
{
    // "b" is inserted before "a", and a negative value checks signed integers in the round trip.
    const QMap<QString, qint64> counts{{QStringLiteral("b"), 2}, {QStringLiteral("a"), -1}};
    const Json json = fromMap(counts);
    QCOMPARE(dump(json), QByteArray(R"({"a":-1,"b":2})")); // the map's sorted order
    QCOMPARE((get<QMap<QString, qint64>>(json)), counts);

    Json record = Json::object();
    record["tags"] = fromMap(QMap<QString, QString>{{QStringLiteral("title"), QStringLiteral("Caf\u00e9")}});
    QCOMPARE((field<QMap<QString, QString>>(record, "tags")),
             (QMap<QString, QString>{{QStringLiteral("title"), QStringLiteral("Caf\u00e9")}}));
    // An empty object decodes to an empty map.
    QVERIFY((get<QMap<QString, QString>>(Json::object())).isEmpty());
}

void TestJson::textKeyedMapFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("codingPath");
    // An array where the map's object is expected fails at the map's own key.
    QTest::newRow("not an object") << QByteArray(R"({"tags":["x"]})") << QStringList{"tags"};
    // A value of the wrong type adds its own key after the map's, giving the path tags, track.
    QTest::newRow("a value of another type")
        << QByteArray(R"({"tags":{"title":"x","track":3}})") << QStringList{"tags", "track"};
}

void TestJson::textKeyedMapFailures()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, codingPath);
    try {
        // Both rows must fail as typeMismatch, never as keyNotFound, and must carry the path given
        // in the row.
        field<QMap<QString, QString>>(parse(json), "tags");
        QFAIL("decoded a malformed map");
    } catch (const DecodingError& e) {
        QCOMPARE(e.kind(), DecodingError::Kind::typeMismatch);
        QCOMPARE(e.codingPath(), codingPath);
    }
}

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
