/*
 * Checks TavroNumbers, the conversions between numbers and text that ignore the C locale setting:
 * fixed-decimal output, shortest float text, and strict parsing of doubles and 64-bit integers.
 * Most checks are data-driven rows compared against exact strings. The last test repeats a few
 * cases under a German locale to show that the dot is kept.
 */
#include "TavroNumbers.h"
#include "TestSupport.h"

#include <QtTest>

#include <clocale>
#include <cmath>
#include <limits>

using namespace TavroNumbers;

class TestNumbers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixedTexts_data();
    void fixedTexts();
    void shortestFloatTexts_data();
    void shortestFloatTexts();
    void parseDouble_data();
    void parseDouble();
    void parseInt64_data();
    void parseInt64();
    void commaLocaleDoesNotLeakIn();
};

void TestNumbers::fixedTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("one decimal") << 6.5 << 1 << QStringLiteral("6.5");
    // Exact binary ties round to the even digit, as printf does: -3.25 gives -3.2, while 0.375
    // gives 0.38.
    QTest::newRow("tie rounds like printf") << -3.25 << 1 << QStringLiteral("-3.2");
    QTest::newRow("tie up") << 0.375 << 2 << QStringLiteral("0.38");
    // The sign stays when the value rounds to zero.
    QTest::newRow("negative zero") << -0.04 << 1 << QStringLiteral("-0.0");
    QTest::newRow("seconds") << 1.5 << 3 << QStringLiteral("1.500");
    QTest::newRow("whole") << 3.0 << 0 << QStringLiteral("3");
}

void TestNumbers::fixedTexts()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(formatFixed(value, decimals), text);
}

void TestNumbers::shortestFloatTexts_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    // The expected text is the fewest digits that read back as the same float. It always has a
    // decimal part (-16 becomes -16.0) and never uses exponent form, as 0.00001 shows.
    QTest::newRow("whole") << -16.0f << QStringLiteral("-16.0");
    QTest::newRow("seven") << 7.0f << QStringLiteral("7.0");
    QTest::newRow("half") << -2.5f << QStringLiteral("-2.5");
    QTest::newRow("measured") << -23.45f << QStringLiteral("-23.45");
    QTest::newRow("tenth") << 0.1f << QStringLiteral("0.1");
    QTest::newRow("small") << 0.00001f << QStringLiteral("0.00001");
    QTest::newRow("zero") << 0.0f << QStringLiteral("0.0");
    QTest::newRow("inf") << -std::numeric_limits<float>::infinity() << QStringLiteral("-inf");
}

void TestNumbers::shortestFloatTexts()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(shortestFloat(value), text);
    // Finite values must round-trip exactly through parseCFloat; for infinity only the text is
    // checked.
    if (std::isfinite(value))
        QCOMPARE(*parseCFloat(text), value);
}

void TestNumbers::parseDouble_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << QStringLiteral("5.041633") << true << 5.041633;
    QTest::newRow("negative") << QStringLiteral("-33.5") << true << -33.5;
    // A leading plus and exponent form are accepted.
    QTest::newRow("plus") << QStringLiteral("+2") << true << 2.0;
    QTest::newRow("exponent") << QStringLiteral("1e3") << true << 1000.0;
    // Parsing takes the whole text or nothing: units, surrounding blanks, a decimal comma, empty
    // text, N/A and non-ASCII digits all fail.
    QTest::newRow("trailing unit") << QStringLiteral("-33.5 dB") << false << 0.0;
    QTest::newRow("leading blank") << QStringLiteral(" 1") << false << 0.0;
    QTest::newRow("trailing blank") << QStringLiteral("1 ") << false << 0.0;
    QTest::newRow("comma") << QStringLiteral("3,5") << false << 0.0;
    QTest::newRow("empty") << QString() << false << 0.0;
    QTest::newRow("N/A") << QStringLiteral("N/A") << false << 0.0;
    QTest::newRow("non-ascii digit") << QStringLiteral("\u0661") << false << 0.0;
}

void TestNumbers::parseDouble()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    const auto parsed = parseCDouble(text);
    QCOMPARE(parsed.has_value(), ok);
    if (ok)
        QCOMPARE(*parsed, value);
    // The words inf and nan parse to infinity and NaN; this is checked again on every row.
    QVERIFY(std::isinf(*parseCDouble(QStringLiteral("-inf"))));
    QVERIFY(std::isnan(*parseCDouble(QStringLiteral("nan"))));
}

void TestNumbers::parseInt64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << QStringLiteral("2646000") << true << qint64(2646000);
    QTest::newRow("signed") << QStringLiteral("-12") << true << qint64(-12);
    QTest::newRow("plus") << QStringLiteral("+7") << true << qint64(7);
    QTest::newRow("max") << QStringLiteral("9223372036854775807") << true
                         << std::numeric_limits<qint64>::max();
    QTest::newRow("min") << QStringLiteral("-9223372036854775808") << true
                         << std::numeric_limits<qint64>::min();
    // One past either end of the qint64 range is refused instead of wrapping.
    QTest::newRow("overflow") << QStringLiteral("9223372036854775808") << false << qint64(0);
    QTest::newRow("underflow") << QStringLiteral("-9223372036854775809") << false << qint64(0);
    QTest::newRow("fraction") << QStringLiteral("1.5") << false << qint64(0);
    QTest::newRow("sign only") << QStringLiteral("-") << false << qint64(0);
    QTest::newRow("blank") << QStringLiteral(" 1") << false << qint64(0);
}

void TestNumbers::parseInt64()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    const auto parsed = parseCInt64(text);
    QCOMPARE(parsed.has_value(), ok);
    if (ok)
        QCOMPARE(*parsed, value);
}

void TestNumbers::commaLocaleDoesNotLeakIn()
{
    // Under a German locale the output keeps its dot and parsing still reads a dot; 3.46 rounds to
    // 3.5.
    TAVRO_USE_GERMAN_LOCALE(LC_ALL);
    QCOMPARE(formatFixed(3.46, 1), QStringLiteral("3.5"));
    QCOMPARE(*parseCFloat(QStringLiteral("-33.5")), -33.5f);
    QCOMPARE(shortestFloat(-23.45f), QStringLiteral("-23.45"));
    // The C locale is set again before the test returns.
    std::setlocale(LC_ALL, "C");
}

QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
