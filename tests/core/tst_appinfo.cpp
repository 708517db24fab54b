/*
 * Checks the TavroAppInfo helpers with Qt's data-driven tests. Each *_data slot fills a table of
 * rows, and the slot of the same name fetches one row at a time and compares the helper's result
 * with the expected column. The cases cover mapping macOS versions to names, reading a display
 * name and version from an info map, pulling a name from os-release text, and padding or cutting
 * versions to three numbers. systemTexts runs the live system queries, which have no fixed
 * expected values.
 */
#include "TavroAppInfo.h"

#include <QtTest>

class TestAppInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void macMarketingNames_data();
    void macMarketingNames();
    void infoMap_data();
    void infoMap();
    void osReleaseNames_data();
    void osReleaseNames();
    void threeNumberVersions_data();
    void threeNumberVersions();
    void systemTexts();
};

void TestAppInfo::macMarketingNames_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("name");
    // Every release below 10.13, including one with a major below 10, gets one shared fallback
    // text instead of its own name.
    QTest::newRow("10.12") << 10 << 12 << "below macOS High Sierra";
    QTest::newRow("9.9") << 9 << 9 << "below macOS High Sierra";
    QTest::newRow("10.13") << 10 << 13 << "High Sierra";
    QTest::newRow("10.14") << 10 << 14 << "Mojave";
    QTest::newRow("10.15") << 10 << 15 << "Catalina";
    // From 11 on, only the major counts: 11.7 and 12.0 match on the major alone, while 10.x
    // releases depend on the minor as well.
    QTest::newRow("11.7") << 11 << 7 << "Big Sur";
    QTest::newRow("12.0") << 12 << 0 << "Monterey";
    QTest::newRow("13.6") << 13 << 6 << "Ventura";
    QTest::newRow("14.5") << 14 << 5 << "Sonoma";
    QTest::newRow("15.0") << 15 << 0 << "Sequoia";
    // A major above the table shows only the major, while 10.16, past the last 10.x entry, falls
    // back to a text with both numbers.
    QTest::newRow("above the table") << 26 << 1 << "macOS 26";
    QTest::newRow("10.16") << 10 << 16 << "macOS 10.16";
}

void TestAppInfo::macMarketingNames()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, name);
    QCOMPARE(TavroAppInfo::macMarketingName(major, minor), name);
}

void TestAppInfo::infoMap_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("versionAndBuild");
    // Missing keys give defaults: with no version keys the result is "1.0 (1)", and the display
    // name falls back to CFBundleName.
    QTest::newRow("bundle name only") << QVariantMap{{"CFBundleName", QStringLiteral("A")}} << "A"
                                      << "1.0 (1)";
    // A display name stored as a number is ignored as if it were absent, so "A" is expected rather
    // than 5.
    QTest::newRow("display name is a number")
        << QVariantMap{{"CFBundleDisplayName", 5}, {"CFBundleName", QStringLiteral("A")}} << "A"
        << "1.0 (1)";
    QTest::newRow("display name wins")
        << QVariantMap{{"CFBundleDisplayName", QStringLiteral("D")}, {"CFBundleName", QStringLiteral("A")}}
        << "D"
        << "1.0 (1)";
    QTest::newRow("empty") << QVariantMap{} << ""
                           << "1.0 (1)";
    // Short version and build are joined as "version (build)", so 2.3 and 45 give "2.3 (45)".
    QTest::newRow("version and build") << QVariantMap{{"CFBundleShortVersionString", QStringLiteral("2.3")},
                                                      {"CFBundleVersion", QStringLiteral("45")}}
                                       << ""
                                       << "2.3 (45)";
    // Numbers are not texts, even where a text would read the same.
    QTest::newRow("numeric version") << QVariantMap{{"CFBundleShortVersionString", 2.5},
                                                    {"CFBundleVersion", QByteArray("7")}}
                                     << ""
                                     << "1.0 (1)";
}

void TestAppInfo::infoMap()
{
    QFETCH(QVariantMap, info);
    QFETCH(QString, displayName);
    QFETCH(QString, versionAndBuild);
    QCOMPARE(TavroAppInfo::appDisplayName(info), displayName);
    QCOMPARE(TavroAppInfo::appVersionAndBuild(info), versionAndBuild);
}

void TestAppInfo::osReleaseNames_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    // When both are present, NAME is chosen over PRETTY_NAME, so this row expects the shorter NAME
    // value.
    QTest::newRow("Debian") << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                          "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n")
                            << "Debian GNU/Linux";
    QTest::newRow("unquoted") << QByteArray("ID=arch\nNAME=Arch\n") << "Arch";
    // Single quotes are stripped like double quotes, and PRETTY_NAME is used when NAME is absent.
    QTest::newRow("pretty name only") << QByteArray("PRETTY_NAME='Some OS 1'\n") << "Some OS 1";
    // Backslash escapes inside double quotes are undone: an escaped quote becomes a quote, and an
    // escaped backslash becomes a single backslash.
    QTest::newRow("escapes") << QByteArray("NAME=\"A \\\"B\\\" \\\\ C\"\n") << "A \"B\" \\ C";
    // A line starting with # does not count as NAME, so this row expects an empty name.
    QTest::newRow("neither") << QByteArray("ID=x\n# NAME=commented\n") << "";
}

void TestAppInfo::osReleaseNames()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QCOMPARE(TavroAppInfo::osReleaseName(content), name);
}

void TestAppInfo::threeNumberVersions_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");
    QTest::newRow("major only") << "12"
                                << "12.0.0";
    // Leading zeros drop away and missing parts become zero, so "22.04" gives "22.4.0". Parts past
    // the third are cut off.
    QTest::newRow("two numbers") << "22.04"
                                 << "22.4.0";
    QTest::newRow("four numbers") << "1.2.3.4"
                                  << "1.2.3";
    // Text with no number gives "0.0.0" rather than an empty string.
    QTest::newRow("unknown") << "unknown"
                             << "0.0.0";
}

void TestAppInfo::threeNumberVersions()
{
    QFETCH(QString, version);
    QFETCH(QString, expected);
    QCOMPARE(TavroAppInfo::threeNumberVersion(version), expected);
}

void TestAppInfo::systemTexts()
{
    // On Linux the macOS table must not name the system (a Debian 12 is no "Monterey").
    const QString name = TavroAppInfo::osMarketingName();
    QVERIFY(!name.isEmpty());
    // Tries majors 9 to 16 with minors 0 to 16, so no table name and no fallback text can equal
    // the live name.
    for (int major = 9; major <= 16; ++major)
        for (int minor = 0; minor <= 16; ++minor)
            QVERIFY2(name != TavroAppInfo::macMarketingName(major, minor), qPrintable(name));
    // The version string must end with a kernel part in parentheses, and osVersion must be exactly
    // three dot-separated numbers.
    QVERIFY(TavroAppInfo::osVersionString().contains(QStringLiteral(" (kernel ")));
    QVERIFY(TavroAppInfo::osVersionString().endsWith(QLatin1Char(')')));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                .match(TavroAppInfo::osVersion())
                .hasMatch());
}

QTEST_GUILESS_MAIN(TestAppInfo)
#include "tst_appinfo.moc"
