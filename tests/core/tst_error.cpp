/*
 * Tests TavroError, whose static factories each build one error kind with an optional payload,
 * together with the free functions localizedDescription and fullDescription, which describe any
 * caught exception. Each kind's message is checked against fixed English text across
 * errorDescription, localizedDescription and what(). URL payloads are reduced to their last path
 * component. Equality depends on both the kind and the payload. The describing functions are
 * checked against TavroError, PlatformError, std::runtime_error, JSON decoding errors, a thrown
 * int and a null exception pointer.
 */
#include "TavroError.h"
#include "TavroJson.h"

#include <QtTest>

class TestError : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messages();
    void urlPayloadShowsLastComponent_data();
    void urlPayloadShowsLastComponent();
    void equality();
    void localizedDescriptionOfAnyError();
    void fullDescriptionOfAnyError();
};

void TestError::messages()
{
    const QString x = QStringLiteral("x");
    const QUrl u = QUrl::fromLocalFile(QStringLiteral("/d/x"));
    // Each row pairs an error with the text that all three description accessors must give.
    struct Row {
        TavroError error;
        const char* text;
    };
    // Adding a kind means inserting its row at the matching position and raising the count checked
    // after the loop.
    const Row rows[] = {
        {TavroError::toolNotExist(x), "Tool not found: x"},
        {TavroError::toolRunFailed(x), "Tool execution failed: x"},
        {TavroError::parseOutput(x), "Failed to parse tool output: x"},
        {TavroError::readTempOutput(x), "Failed to read temp output: x"},
        {TavroError::jsonParse(x), "Failed to parse JSON: x"},
        {TavroError::itemAlreadyExists(u), "Item already exists: x"},
        {TavroError::outputFileExists(u), "Output file already exists: x"},
        {TavroError::notImplemented(x), "Not implemented: x"},
        {TavroError::dataIsEmpty(x), "Data is empty: x"},
        {TavroError::outOfMemory(x), "Out of memory: x"},
        {TavroError::itemNotFound(u), "Item not found: x"},
        {TavroError::mediaItemMismatch(x), "Media item type mismatch: x"},
        {TavroError::toolStdoutNotUtf8(), "Tool output is not valid UTF-8"},
        {TavroError::noAudioStream(), "No audio stream found in file"},
        {TavroError::outputFolderNotConfigured(), "Output folder is not set"},
        {TavroError::unsupportedFileType(), "Unsupported file type"},
        {TavroError::standardPathNotExist(), "Application support path does not exist"},
        {TavroError::unknownId3Version(), "Unknown ID3 tag version"},
        {TavroError::userCancelled(), "Operation cancelled by user"},
    };
    int index = 0;
    for (const Row& row : rows) {
        // The declaration order is part of the contract.
        QCOMPARE(static_cast<int>(row.error.kind()), index++);
        QCOMPARE(row.error.errorDescription(), QString::fromUtf8(row.text));
        QCOMPARE(row.error.localizedDescription(), QString::fromUtf8(row.text));
        // what() gives the same text as UTF-8 bytes.
        QCOMPARE(QString::fromUtf8(row.error.what()), QString::fromUtf8(row.text));
    }
    // Guards against a dropped row, which the loop alone would not notice.
    QCOMPARE(index, 19);
    // An empty payload keeps the prefix together with its trailing blank.
    QCOMPARE(TavroError::toolNotExist(QString()).errorDescription(), QStringLiteral("Tool not found: "));
    QCOMPARE(TavroError::toolNotExist(QStringLiteral("ffprobe")).errorDescription(),
             QStringLiteral("Tool not found: ffprobe"));
}

void TestError::urlPayloadShowsLastComponent_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank and extension")
        << QUrl(QStringLiteral("file:///d/My%20Song.mp3")) << QStringLiteral("Item not found: My Song.mp3");
    // A trailing slash is ignored, so the folder's own name is shown.
    QTest::newRow("folder with slash")
        << QUrl(QStringLiteral("file:///d/Folder/")) << QStringLiteral("Item not found: Folder");
    QTest::newRow("non-ascii") << QUrl::fromLocalFile(QStringLiteral("/d/a b/\u00e9.mp3"))
                               << QStringLiteral("Item not found: \u00e9.mp3");
    // The root has no last component, so "/" is shown.
    QTest::newRow("root") << QUrl(QStringLiteral("file:///")) << QStringLiteral("Item not found: /");
}

void TestError::urlPayloadShowsLastComponent()
{
    QFETCH(QUrl, url);
    QFETCH(QString, expected);
    QCOMPARE(TavroError::itemNotFound(url).errorDescription(), expected);
}

void TestError::equality()
{
    const QString x = QStringLiteral("x");
    QVERIFY(TavroError::parseOutput(x) == TavroError::parseOutput(x));
    // The same kind with a different payload is unequal.
    QVERIFY(!(TavroError::parseOutput(x) == TavroError::parseOutput(QStringLiteral("y"))));
    QVERIFY(!(TavroError::parseOutput(x) == TavroError::jsonParse(x)));
    QVERIFY(TavroError::noAudioStream() == TavroError::noAudioStream());
    QVERIFY(!(TavroError::noAudioStream() == TavroError::userCancelled()));
    const QUrl a = QUrl::fromLocalFile(QStringLiteral("/d/a.mp3"));
    QVERIFY(TavroError::itemNotFound(a) == TavroError::itemNotFound(a));
    // The same URL under different kinds is unequal.
    QVERIFY(!(TavroError::itemNotFound(a) == TavroError::outputFileExists(a)));
}

void TestError::localizedDescriptionOfAnyError()
{
    // raise is a callable expected to throw; if it returns normally the helper yields an empty
    // string, which fails the comparison.
    const auto describe = [](auto&& raise) -> QString {
        try {
            raise();
        } catch (const std::exception& e) {
            const QString direct = localizedDescription(e);
            // The exception_ptr form gives the same text.
            if (localizedDescription(std::current_exception()) != direct)
                return QStringLiteral("mismatch");
            return direct;
        }
        return {};
    };
    QCOMPARE(describe([] { throw TavroError::userCancelled(); }),
             QStringLiteral("Operation cancelled by user"));
    QCOMPARE(describe([] { throw PlatformError(QStringLiteral("No such file or directory")); }),
             QStringLiteral("No such file or directory"));
    QCOMPARE(describe([] { throw std::runtime_error("plain"); }), QStringLiteral("plain"));
    // field<bool> on an empty object throws a decoding error, whose localized form is a generic
    // missing-data sentence.
    QCOMPARE(describe([] { TavroJson::field<bool>(TavroJson::Json::object(), "flag"); }),
             QStringLiteral("The data couldn\u2019t be read because it is missing."));
}

void TestError::fullDescriptionOfAnyError()
{
    const auto describe = [](auto&& raise) -> QString {
        try {
            raise();
        } catch (...) {
            // Catching everything lets non-std throws such as the int below reach fullDescription.
            return fullDescription(std::current_exception());
        }
        return {};
    };
    QCOMPARE(describe([] { TavroJson::field<bool>(TavroJson::Json::object(), "flag"); }),
             QStringLiteral("keyNotFound at flag: No value associated with key \"flag\"."));
    QCOMPARE(describe([] {
                 // A domain and code are appended in parentheses only when they are given; the
                 // next case has neither and prints the bare message.
                 throw PlatformError(QStringLiteral("Gone"), QStringLiteral("NSCocoaErrorDomain"), 4);
             }),
             QStringLiteral("Gone (NSCocoaErrorDomain 4)"));
    QCOMPARE(describe([] { throw PlatformError(QStringLiteral("Gone")); }), QStringLiteral("Gone"));
    QCOMPARE(describe([] { throw TavroError::userCancelled(); }),
             QStringLiteral("Operation cancelled by user"));
    // A throw that is not a std::exception is reported as "unknown error", and a null exception
    // pointer as an empty string.
    QCOMPARE(describe([] { throw 42; }), QStringLiteral("unknown error"));
    QCOMPARE(fullDescription(nullptr), QString());
}

QTEST_GUILESS_MAIN(TestError)
#include "tst_error.moc"
