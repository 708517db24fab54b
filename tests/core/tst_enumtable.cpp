/*
 * Tests the enum table that maps each Shade enumerator to a fixed raw string and back, along with
 * the hashing and JSON coding built on it. Shade is connected to its table through the
 * tavroEnumTable overload, which the static_asserts show is enough for TavroRawEnum to hold for
 * Shade but not for a Qt flag enum. The tests check round trips, exact-match decoding, hashes
 * equal to those of the raw strings, and JSON that carries the raw string, with decoding errors
 * reporting their kind and key path.
 */
#include "TavroEnumTable.h"

#include <QtTest>

namespace {

// Declared in an order unlike the enumerators', and with raw texts unlike the names.
enum class Shade { dark, light, system };

inline constexpr auto shadeTable = makeEnumTable<Shade>("Shade", {
                                                                     {Shade::system, u"System"},
                                                                     {Shade::dark, u"dark mode"},
                                                                     {Shade::light, u"Light"},
                                                                 });
constexpr const auto& tavroEnumTable(Shade)
{
    return shadeTable;
}

} // namespace

// allCases follows the table's listed order (system, dark, light), not the enumerators'
// declaration order (dark, light, system).
static_assert(shadeTable.allCases() == std::array{Shade::system, Shade::dark, Shade::light});
static_assert(TavroRawEnum<Shade>);
static_assert(!TavroRawEnum<Qt::AlignmentFlag>);

class TestEnumTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rawValuesBothWays();
    void hashIsTheRawValuesHash();
    void jsonIsTheRawValue();
    void otherTextsFailToDecodeWithTheirPath();
};

void TestEnumTable::rawValuesBothWays()
{
    for (Shade shade : shadeTable.allCases())
        QCOMPARE(shadeTable.fromRawValue(shadeTable.rawValue(shade)), shade);
    QCOMPARE(shadeTable.rawValue(Shade::dark), QString("dark mode"));
    // Decoding is exact: enumerator names, different case, leading blanks and the empty string all
    // give nullopt.
    for (const char* text : {"system", "Dark mode", "dark", "", " Light"})
        QCOMPARE(shadeTable.fromRawValue(QString::fromUtf8(text)), std::nullopt);
}

void TestEnumTable::hashIsTheRawValuesHash()
{
    // The seed is passed through, so the result equals qHash of "Light" with the same seed 7.
    QCOMPARE(shadeTable.hash(Shade::light, 7), qHash(QStringLiteral("Light"), 7));
    QVERIFY(shadeTable.hash(Shade::light) != shadeTable.hash(Shade::dark));
}

void TestEnumTable::jsonIsTheRawValue()
{
    TavroJson::Json object = TavroJson::Json::object();
    // Assigning a Shade directly stores its raw text, which the dump shows as "dark mode".
    object["shade"] = Shade::dark;
    object["list"] = TavroJson::Json::array({shadeTable.toJson(Shade::system)});
    QCOMPARE(TavroJson::dump(object), QByteArray(R"({"shade":"dark mode","list":["System"]})"));
    QCOMPARE(TavroJson::field<Shade>(object, "shade"), Shade::dark);
    QCOMPARE(TavroJson::get<Shade>(object["list"][0]), Shade::system);
}

void TestEnumTable::otherTextsFailToDecodeWithTheirPath()
{
    using TavroJson::DecodingError;
    const TavroJson::Json object = TavroJson::parse(R"({"shade":"Dark mode","number":1})");
    try {
        TavroJson::field<Shade>(object, "shade");
        QFAIL("decoded an unknown text");
    } catch (const DecodingError& e) {
        // A string that is not a raw value is dataCorrupted, and the message quotes the rejected
        // text.
        QCOMPARE(e.kind(), DecodingError::Kind::dataCorrupted);
        QCOMPARE(e.codingPath(), QStringList{"shade"});
        QCOMPARE(e.description(), QString("Cannot initialize Shade from invalid String value Dark mode"));
    }
    try {
        TavroJson::field<Shade>(object, "number");
        QFAIL("decoded a number");
    } catch (const DecodingError& e) {
        // A JSON number where a string is expected is a typeMismatch rather than dataCorrupted.
        QCOMPARE(e.kind(), DecodingError::Kind::typeMismatch);
    }
}

QTEST_GUILESS_MAIN(TestEnumTable)
#include "tst_enumtable.moc"
