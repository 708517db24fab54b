/*
 * Tests how GainSourceReplacer puts a finished output in place of a source file and what it must
 * keep or refuse. replaceWith writes ".scratch.flac" beside the source and calls replace() with
 * the source's identity, and refusals() adds what refuseUnchangeable() says first. Most cases need
 * root, which lets them chown files to other ids and run the replace as another user through
 * asUser. Cases cover keeping owner, group, mode, ACLs and comments, refusing files whose rights
 * or flags cannot be kept, chmod answers given through a hook, and a FAT mount whose owners the
 * mount makes up. cleanup resets the chmod hook and clears flags before the temporary folder is
 * removed.
 */
#include "FileRights.h"
#include "GainSourceReplacer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ids that need no entry in the system's user list.
constexpr uid_t thisUser = 4242;   // the one who replaces, when not root
constexpr uid_t otherUser = 65534; // nobody
constexpr gid_t otherGroup = 65534;
// The group given to the test folder; it is passed to asUser as a supplementary group, so the
// replacing user belongs to it.
constexpr gid_t users = 100;
constexpr uid_t root = 0;

// The result of stat is not checked; on failure the zeroed struct is returned.
struct stat statusOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status;
}

// Puts `content` in place of `source` through a finished output beside it, as an
// export does; the refusal's message, or empty when it was replaced.
QByteArray replaceWith(const QString& source, const QByteArray& content)
{
    // The output lies in the source's folder; the identity is taken just before replace(). Any
    // exception's text is returned, and success gives an empty array.
    const QString output = QFileInfo(source).absolutePath() + QStringLiteral("/.scratch.flac");
    if (!TestSupport::writeFile(output, content))
        return "could not write the output";
    const QUrl url = QUrl::fromLocalFile(source);
    try {
        GainSourceReplacer::replace(url, QUrl::fromLocalFile(output), GainSourceReplacer::identityOf(source));
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// What refuseUnchangeable() says and what replace() says, one line each.
QByteArray refusals(const QString& source)
{
    // Gives two lines, the first empty when refuseUnchangeable() accepts; when both accept the
    // result is "\n".
    QByteArray said;
    try {
        GainSourceReplacer::refuseUnchangeable(QUrl::fromLocalFile(source));
    } catch (const std::exception& e) {
        said = e.what();
    }
    return said + '\n' + replaceWith(source, "new audio");
}

} // namespace

class TestGainSourceReplacer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void keepsWhatTheSourceHas_data();
    void keepsWhatTheSourceHas();
    void refusesWhatCannotBeKept_data();
    void refusesWhatCannotBeKept();
    void replacesWithoutPermissionBits_data();
    void replacesWithoutPermissionBits();
    void replacesOnADiskWhoseOwnersTheMountMakesUp();

private:
    // Removed with its contents on reset.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QString m_source;
    // Makes the folder this user's to write in, with the source in it.
    void makeSource(uid_t owner, gid_t group, mode_t mode, const QByteArray& content = "old audio")
    {
        QVERIFY(TestSupport::writeFile(m_source, content));
        QCOMPARE(::chown(QFile::encodeName(m_source).constData(), owner, group), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_source).constData(), mode), 0);
    }
    void needRoot()
    {
        // Skips the calling test only when it is called from the test slot itself.
        if (::geteuid() != 0)
            QSKIP("only root can make files of other users and become another user");
    }
};

void TestGainSourceReplacer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The canonical path resolves links in the temporary path, so stated paths compare with
    // resolved ones.
    m_folder = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/music");
    QVERIFY(QDir().mkpath(m_folder));
    m_source = m_folder + QStringLiteral("/Song.flac");
}

void TestGainSourceReplacer::cleanup()
{
    // The chmod hook is static and must not reach the next test; flags are cleared so an immutable
    // or append-only source does not stay behind.
    GainSourceReplacer::setChmodFunction({});
    TestSupport::clearFlags(m_source);
    m_dir.reset();
}

void TestGainSourceReplacer::keepsWhatTheSourceHas_data()
{
    QTest::addColumn<uid_t>("replacer");
    QTest::addColumn<uid_t>("owner");
    // Root gives the file back to its owner; its owner keeps it and gives it its group.
    QTest::newRow("by root, a file of another user") << root << otherUser;
    QTest::newRow("by root, its own file") << root << root;
    QTest::newRow("by its owner") << thisUser << thisUser;
}

void TestGainSourceReplacer::keepsWhatTheSourceHas()
{
    QFETCH(uid_t, replacer);
    QFETCH(uid_t, owner);
    needRoot();
    if (const auto reason = TestSupport::lacksAttributesOrAcls(m_folder))
        TAVRO_SKIP_BECAUSE(*reason);
    // The folder belongs to the replacer, with group users, so the rename into it is allowed.
    QCOMPARE(::chown(QFile::encodeName(m_folder).constData(), replacer, users), 0);
    const TestSupport::SearchableByOthers reachable(m_folder);
    // Mode 640 with group users, the read and write of a third user through the
    // ACL, and a comment of its own.
    const uid_t aclUser = owner == otherUser ? thisUser : otherUser;
    QVERIFY(TestSupport::writeFile(m_source, "old audio"));
    TestSupport::KeptRights rights;
    TestSupport::giveRightsToKeep(m_source, owner, users, aclUser, &rights);
    if (QTest::currentTestFailed())
        return;

    // Root calls replaceWith directly; another replacer runs it as that user, and the result must
    // hold a value.
    const auto said = replacer == root ? std::optional(replaceWith(m_source, "new audio"))
                                       : TestSupport::asUser(replacer, replacer, {users}, [this] {
                                             return replaceWith(m_source, "new audio");
                                         });
    QVERIFY(said);
    QVERIFY2(said->isEmpty(), said->constData());
    QCOMPARE(TestSupport::readFile(m_source), QByteArray("new audio"));
    // Owner, group, mode, ACL and comment must match what was recorded before.
    TestSupport::compareKeptRights(m_source, rights);
    if (QTest::currentTestFailed())
        return;
    // What the rights mean: the ACL's user still writes, the group still only reads.
    QVERIFY(TestSupport::userMayWrite(m_source, aclUser, 5555));
    QVERIFY(!TestSupport::userMayWrite(m_source, 5555, users, {users}));
    // Only the source is left; the scratch output was renamed into its place.
    QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Song.flac"});
}

void TestGainSourceReplacer::refusesWhatCannotBeKept_data()
{
    QTest::addColumn<uid_t>("replacer");
    QTest::addColumn<uid_t>("owner");
    QTest::addColumn<gid_t>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("aclEntries");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("message");
    const QString notThisUsers = "Song.flac cannot be changed by this user; it was left as it is";
    const QString anothersUsers = "Song.flac belongs to another user and would become this user's; "
                                  "it was left as it is";
    const QString locked = "Song.flac is locked against changes; it was left as it is";
    // In a folder this user may write: the rename alone would go through.
    QTest::newRow("root's 0644 file") << thisUser << root << gid_t(root) << 0644 << ""
                                      << "" << notThisUsers;
    QTest::newRow("another user's 0664 file") << thisUser << otherUser << otherGroup << 0664 << ""
                                              << "" << notThisUsers;
    QTest::newRow("another user's file, writable through the group")
        << thisUser << otherUser << users << 0664 << ""
        << "" << anothersUsers;
    QTest::newRow("another user's file, writable through an ACL")
        << thisUser << otherUser << otherGroup << 0644 << QString("u:%1:rw").arg(thisUser) << ""
        << anothersUsers;
    QTest::newRow("its own file of a group it is not in")
        << thisUser << thisUser << otherGroup << 0664 << ""
        << ""
        << "The group of Song.flac cannot be kept by this user; it was left as it is";
    QTest::newRow("immutable") << root << root << gid_t(root) << 0644 << ""
                               << "+i" << locked;
    QTest::newRow("append-only") << root << root << gid_t(root) << 0644 << ""
                                 << "+a" << locked;
    QTest::newRow("append-only, another user's") << thisUser << thisUser << users << 0644 << ""
                                                 << "+a" << locked;
    // The owner's write bit binds root too.
    QTest::newRow("write-protected") << root << otherUser << otherGroup << 0444 << ""
                                     << ""
                                     << "Song.flac is write-protected";
}

void TestGainSourceReplacer::refusesWhatCannotBeKept()
{
    QFETCH(uid_t, replacer);
    QFETCH(uid_t, owner);
    QFETCH(gid_t, group);
    QFETCH(int, mode);
    QFETCH(QString, aclEntries);
    QFETCH(QString, flags);
    QFETCH(QString, message);
    needRoot();
    QCOMPARE(::chown(QFile::encodeName(m_folder).constData(), replacer, users), 0);
    const TestSupport::SearchableByOthers reachable(m_folder);
    makeSource(owner, group, mode);
    if (!aclEntries.isEmpty() && !TestSupport::addAclEntries(m_source, aclEntries))
        TAVRO_SKIP_BECAUSE(QStringLiteral("setfacl (package acl) and a file system with ACLs needed"));
    if (!flags.isEmpty() && !TestSupport::setFlags(m_source, flags))
        // Also where the right to set it (CAP_LINUX_IMMUTABLE) is withheld, as in containers.
        QSKIP("chattr failed: the file system lacks the flag, or setting it is not allowed here");
    // Taken before so inode and mode can be compared after both attempts.
    const struct stat before = statusOf(m_source);

    const auto said = replacer == root ? std::optional(refusals(m_source))
                                       : TestSupport::asUser(replacer, replacer, {users},
                                                             [this] { return refusals(m_source); });
    QVERIFY(said);
    // Refused before any work, and again when the work is done.
    QCOMPARE(QString::fromUtf8(*said), message + '\n' + message);
    TestSupport::clearFlags(m_source);
    QCOMPARE(TestSupport::readFile(m_source), QByteArray("old audio"));
    const struct stat after = statusOf(m_source);
    // The same inode shows the file was not renamed over.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, owner);
    QCOMPARE(after.st_mode, before.st_mode);
}

void TestGainSourceReplacer::replacesWithoutPermissionBits_data()
{
    // The hook makes every chmod during replace return this error code.
    QTest::addColumn<int>("chmodAnswer");
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<QString>("message");
    // FAT through FUSE cannot change any bit; the kernel's FAT refuses bits it cannot keep.
    QTest::newRow("no chmod at all") << ENOSYS << 0600 << "";
    QTest::newRow("not supported") << EOPNOTSUPP << 0600 << "";
    // EPERM is accepted when the bits already match what is wanted, as 0644 here matches the
    // output.
    QTest::newRow("refused, the bits already as wanted") << EPERM << 0644 << "";
    // A real refusal with other bits would leave the audio readable by others.
    QTest::newRow("refused, other bits")
        << EPERM << 0600 << "Could not replace Song.flac: Operation not permitted";
}

void TestGainSourceReplacer::replacesWithoutPermissionBits()
{
    QFETCH(int, chmodAnswer);
    QFETCH(int, sourceMode);
    QFETCH(QString, message);
    QVERIFY(TestSupport::writeFile(m_source, "old audio"));
    QCOMPARE(::chmod(QFile::encodeName(m_source).constData(), sourceMode), 0);
    const QString output = m_folder + QStringLiteral("/.scratch.flac");
    QVERIFY(TestSupport::writeFile(output, "new audio"));
    QCOMPARE(::chmod(QFile::encodeName(output).constData(), 0644), 0);
    // The hook ignores its arguments and always gives the row's answer.
    GainSourceReplacer::setChmodFunction([chmodAnswer](int, unsigned) { return chmodAnswer; });
    QString said;
    try {
        GainSourceReplacer::replace(QUrl::fromLocalFile(m_source), QUrl::fromLocalFile(output),
                                    GainSourceReplacer::identityOf(m_source));
    } catch (const std::exception& e) {
        said = QString::fromUtf8(e.what());
    }
    QCOMPARE(said, message);
    QCOMPARE(TestSupport::readFile(m_source),
             message.isEmpty() ? QByteArray("new audio") : QByteArray("old audio"));
    // An accepted replace consumes the output by renaming it; a refused one leaves it where it
    // was.
    QCOMPARE(QFileInfo::exists(output), !message.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(int(statusOf(m_source).st_mode & 0777), sourceMode);
}

void TestGainSourceReplacer::replacesOnADiskWhoseOwnersTheMountMakesUp()
{
    needRoot();
    if (!TestSupport::FatMount::toolsInstalled())
        TAVRO_SKIP_WITHOUT_TOOL("mkfs.vfat (dosfstools) or fusefat not installed");
    // Every file on it shows root as its owner, and anyone may write: a new file
    // of this user shows root too, so nothing is lost.
    const QString disk = m_dir->path() + QStringLiteral("/fat");
    // Lets thisUser reach the mount inside the temporary folder.
    const TestSupport::SearchableByOthers reachable(m_dir->path());
    TestSupport::FatMount fat(m_dir->path() + QStringLiteral("/fat.img"), disk, true);
    if (const auto reason = fat.failure())
        QSKIP(qPrintable(*reason));
    const QString source = disk + QStringLiteral("/Song.flac");
    QVERIFY(TestSupport::writeFile(source, "old audio"));
    QCOMPARE(statusOf(source).st_uid, root);
    const auto said = TestSupport::asUser(thisUser, thisUser, {}, [&] { return refusals(source); });
    QVERIFY(said);
    // Both checks accept, so the two lines are empty.
    QCOMPARE(*said, QByteArray("\n"));
    QCOMPARE(TestSupport::readFile(source), QByteArray("new audio"));
    QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Song.flac"});
}

QTEST_GUILESS_MAIN(TestGainSourceReplacer)
#include "tst_gainsourcereplacer.moc"
