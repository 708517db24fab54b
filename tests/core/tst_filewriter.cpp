#include "FileSizeLimit.h"
#include "TavroFileWriter.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

using TestSupport::readFile;
using TestSupport::writeFile;

class TestFileWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replacesTheWholeFile();
    void failureKeepsTheOldFileAndTellsWhy_data();
    void failureKeepsTheOldFileAndTellsWhy();
};

void TestFileWriter::replacesTheWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("file.json");
    QVERIFY(writeFile(path, "an older and longer content"));
    QString reason = "untouched";
    QVERIFY(TavroFileWriter::writeAll(path, "new", &reason));
    QCOMPARE(readFile(path), QByteArray("new"));
    QCOMPARE(reason, QString("untouched"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"file.json"});
    QVERIFY(TavroFileWriter::writeAll(dir.filePath("empty"), {}));
    QCOMPARE(QFileInfo(dir.filePath("empty")).size(), 0);
}

void TestFileWriter::failureKeepsTheOldFileAndTellsWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    // The write stops short, as on a full disk; commit() alone would call it done.
    QTest::newRow("file-size limit") << "limit" << EFBIG;
    QTest::newRow("missing folder") << "folder" << ENOENT;
}

void TestFileWriter::failureKeepsTheOldFileAndTellsWhy()
{
    QFETCH(QString, kind);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString path = kind == "folder" ? dir.filePath("gone/file.json") : dir.filePath("file.json");
    if (kind != "folder")
        QVERIFY(writeFile(path, "old"));
    QString reason;
    bool written = false;
    {
        std::optional<TestSupport::FileSizeLimit> limit;
        if (kind == "limit") {
            limit.emplace(16);
            QVERIFY(limit->ok());
        }
        written = TavroFileWriter::writeAll(path, QByteArray(64 * 1024, 'x'), &reason);
    }
    QVERIFY(!written);
    QCOMPARE(reason, qt_error_string(error));
    if (kind == "folder") {
        QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
    } else {
        QCOMPARE(readFile(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"file.json"});
    }
}

QTEST_GUILESS_MAIN(TestFileWriter)
#include "tst_filewriter.moc"
