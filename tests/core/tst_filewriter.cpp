/*
 * Checks the two writers of TavroFileWriter against the same cases: writeAll, used for documents,
 * and replaceName, used for state files. The cases are full replacement of older, longer content,
 * failures that must keep the old file and report the errno text, a symbolic link at the target
 * name, and kept permissions. The write() helper picks the writer from a bool, so each data row
 * can run a case under both writers. Every case works in its own QTemporaryDir, so the directory
 * listing after a write shows whether any side file was left behind.
 */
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
    void linkAtTheName_data();
    void linkAtTheName();
    void replacedFileKeepsItsPermissions();
};

namespace {

// A true state selects replaceName and false selects writeAll. The reason pointer is handed
// straight through, so the failure tests can compare what the writer put there.
bool write(bool state, const QString& path, const QByteArray& bytes, QString* reason = nullptr)
{
    return state ? TavroFileWriter::replaceName(path, bytes, reason)
                 : TavroFileWriter::writeAll(path, bytes, reason);
}

} // namespace

void TestFileWriter::replacesTheWholeFile()
{
    // Both writers run the same steps, each in a fresh temporary directory.
    for (const bool state : {false, true}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("file.json");
        // The old content is longer than the new, so a writer that overwrote in place without
        // truncating would leave a tail that the comparison below would catch.
        QVERIFY(writeFile(path, "an older and longer content"));
        // A sentinel value: a successful write must leave the reason untouched.
        QString reason = "untouched";
        QVERIFY(write(state, path, "new", &reason));
        QCOMPARE(readFile(path), QByteArray("new"));
        QCOMPARE(reason, QString("untouched"));
        // Only the target remains, so no hidden or temporary side file survives the replacement.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"file.json"});
        // An empty payload written to a new name must still create a file of size 0. The reason
        // pointer is left at its nullptr default here.
        QVERIFY(write(state, dir.filePath("empty"), {}));
        QCOMPARE(QFileInfo(dir.filePath("empty")).size(), 0);
    }
}

void TestFileWriter::failureKeepsTheOldFileAndTellsWhy_data()
{
    QTest::addColumn<bool>("state");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    // Each failure kind is added once per writer, and the row name starts with that writer's
    // label.
    for (const bool state : {false, true}) {
        const char* writer = state ? "state, " : "document, ";
        // The write stops short, as on a full disk; commit() alone would call it done.
        QTest::addRow("%sfile-size limit", writer) << state << "limit" << EFBIG;
        // The parent folder of the target never exists, so opening fails with ENOENT.
        QTest::addRow("%smissing folder", writer) << state << "folder" << ENOENT;
    }
}

void TestFileWriter::failureKeepsTheOldFileAndTellsWhy()
{
    QFETCH(bool, state);
    QFETCH(QString, kind);
    QFETCH(int, error);
    QTemporaryDir dir;
    // For the folder case the target sits under "gone", which is never created. The other case
    // starts from an existing file holding "old".
    const QString path = kind == "folder" ? dir.filePath("gone/file.json") : dir.filePath("file.json");
    if (kind != "folder")
        QVERIFY(writeFile(path, "old"));
    QString reason;
    bool written = false;
    {
        // The block limits the FileSizeLimit object to the one write call; the checks below run
        // after it has gone.
        std::optional<TestSupport::FileSizeLimit> limit;
        if (kind == "limit") {
            // A limit of 16 set against the 65536-byte payload below makes the write stop short,
            // which the row expects to end in EFBIG.
            limit.emplace(16);
            QVERIFY(limit->ok());
        }
        written = write(state, path, QByteArray(64 * 1024, 'x'), &reason);
    }
    QVERIFY(!written);
    // The reason must match exactly the platform text that qt_error_string gives for the expected
    // errno.
    QCOMPARE(reason, qt_error_string(error));
    if (kind == "folder") {
        // A failing writer must not create missing parent folders.
        QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
    } else {
        QCOMPARE(readFile(path), QByteArray("old"));
        // The old bytes survive and no temporary file is left beside them.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"file.json"});
    }
}

void TestFileWriter::linkAtTheName_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("dangling");
    QTest::newRow("state file, a link to a user's file") << "state" << false;
    QTest::newRow("state file, a link to a file not made yet") << "state" << true;
    QTest::newRow("state file made a file of its own") << "detach" << false;
    QTest::newRow("state file made a file of its own, a dangling link") << "detach" << true;
    QTest::newRow("a document behind a link") << "document" << false;
}

void TestFileWriter::linkAtTheName()
{
    QFETCH(QString, writer);
    QFETCH(bool, dangling);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("mine"));
    const QString users = dir.filePath("mine/thesis.txt");
    if (!dangling)
        QVERIFY(writeFile(users, "the user's own words"));
    const QString path = dir.filePath("state.json");
    // state.json starts as a symbolic link to the user's file, which in the dangling rows does not
    // exist yet.
    QVERIFY(QFile::link(users, path));

    QString reason;
    // The detach rows only turn the link into a plain file. The other rows write "new", with
    // replaceName for "state" and writeAll for "document".
    if (writer == "detach")
        QVERIFY2(TavroFileWriter::detachLink(path, &reason), qPrintable(reason));
    else
        QVERIFY2(write(writer == "state", path, "new", &reason), qPrintable(reason));
    if (writer == "document") {
        // Written where its link points; the link stays.
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(readFile(users), QByteArray("new"));
        return;
    }
    // A state write and a detach both replace the link itself with a regular file.
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(QFileInfo(path).isFile());
    // What the link showed, or the new state.
    const QByteArray shown = dangling ? QByteArray() : QByteArray("the user's own words");
    // A detach keeps what the link showed, which is empty for a dangling link, while a state write
    // holds the new bytes.
    QCOMPARE(readFile(path), writer == "detach" ? shown : QByteArray("new"));
    // The link's target is never created or changed on these paths.
    QCOMPARE(QFileInfo::exists(users), !dangling);
    if (!dangling)
        QCOMPARE(readFile(users), QByteArray("the user's own words"));
    // Only the folder and the name remain; no temporary entry is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"mine", "state.json"}));
    // Nothing to do once the name is a file of its own.
    QVERIFY(TavroFileWriter::detachLink(path));
    // Detaching a name that does not exist succeeds and creates nothing.
    QVERIFY(TavroFileWriter::detachLink(dir.filePath("missing")));
    QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
}

void TestFileWriter::replacedFileKeepsItsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("private.json");
    QVERIFY(writeFile(path, "old"));
    // The mode is owner read/write only, so a kept mode can be told apart from a default one.
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QVERIFY(QFile::setPermissions(path, owner));
    QVERIFY(TavroFileWriter::replaceName(path, "new"));
    QCOMPARE(readFile(path), QByteArray("new"));
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    // The User flags describe what the current user may do, so they are masked out; what remains
    // must be exactly the owner pair set above.
    QCOMPARE(QFile::permissions(path) & ~userBits, owner);
}

QTEST_GUILESS_MAIN(TestFileWriter)
#include "tst_filewriter.moc"
