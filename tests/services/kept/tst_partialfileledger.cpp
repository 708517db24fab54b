/*
 * Qt Test cases for TavroPartialFileLedger, a JSON file that lists paths while they are written,
 * such as scratch files beside a final output or UUID-named cover folders in the temporary folder.
 * Each entry holds a path, the id of the process that recorded it and, after confirm(), the file's
 * identity. record() lists a path before anything exists there and confirm() stores its identity.
 * strike() drops the entry and removes the ledger once it is empty. A later instance's
 * removeLeftovers() deletes listed paths whose process has ended, keeping entries it could not
 * remove. The helpers give entries to an ended process, snapshot folder trees and build a folder
 * chain too deep for any path to name.
 */
#include "AudioFixtures.h"
#include "FileSizeLimit.h"
#include "TavroJson.h"
#include "TavroWriteQueue.h"
#include "TestAwait.h"
#include "TestSupport.h"
#include "WriterPermissionsBind.h"
#include "engine/FFMpegService.h"
#include "kept/TavroPartialFileLedger.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// The id of a process that has ended and been reaped.
qint64 endedProcess()
{
    QProcess process;
    // $$ expands to the shell's own id, which it prints just before it exits.
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    process.waitForFinished();
    return process.readAllStandardOutput().trimmed().toLongLong();
}

// Every entry under `folder` by its relative path, with a file's bytes or a
// link's target; links are not followed.
QMap<QString, QByteArray> tree(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    // Hidden and System bring in dot files and dangling links, so the snapshot shows every change
    // in the tree.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QFileInfo info = it.fileInfo();
        // The link test comes first, so a link to a folder is recorded by its target and not as
        // "folder".
        entries.insert(QDir(folder).relativeFilePath(entry), info.isSymLink()
                                                                 ? QFile::encodeName(info.symLinkTarget())
                                                             : info.isDir() ? QByteArray("folder")
                                                                            : readFile(entry));
    }
    return entries;
}

// A chain of folders inside `top` deeper than PATH_MAX, made and removed through
// file descriptors since no path can name its far end.
class DeepChain {
public:
    ~DeepChain() { remove(); }
    bool make(const QString& top)
    {
        // The top folder is opened once, and every level below is made and opened relative to its
        // parent's descriptor.
        m_top = ::open(QFile::encodeName(top).constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        int parent = m_top;
        // Twenty levels of 250-byte names come to more than 5000 bytes of path, beyond PATH_MAX;
        // the loop also stops once an open fails.
        for (int level = 0; parent >= 0 && level < 20; ++level) {
            if (::mkdirat(parent, segment().constData(), 0700) != 0)
                return false;
            // O_NOFOLLOW makes the open fail rather than follow a link at that name; each
            // descriptor is kept so remove() can work back up the chain.
            parent = ::openat(parent, segment().constData(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            m_levels.push_back(parent);
        }
        if (parent < 0)
            return false;
        // A file at the bottom gives the chain something to remove there.
        const int file = ::openat(parent, "deep.flac", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        return file >= 0 && ::close(file) == 0;
    }
    bool remove()
    {
        // The file goes first through the deepest descriptor; with no levels made there is nothing
        // to unlink, which counts as success.
        bool removed = m_levels.empty() || ::unlinkat(m_levels.back(), "deep.flac", 0) == 0;
        while (!m_levels.empty()) {
            ::close(m_levels.back());
            m_levels.pop_back();
            const int parent = m_levels.empty() ? m_top : m_levels.back();
            // The call comes before `&& removed`, so every level is still attempted after a
            // failure.
            removed = ::unlinkat(parent, segment().constData(), AT_REMOVEDIR) == 0 && removed;
        }
        if (m_top >= 0)
            ::close(std::exchange(m_top, -1));
        return removed;
    }

private:
    // 250 bytes stays within the 255-byte limit on one name.
    static QByteArray segment() { return QByteArray(250, 'd'); }
    int m_top = -1;
    std::vector<int> m_levels;
};

// Makes every entry of the ledger belong to `process`, as if another process had written it.
void hand(const QString& ledgerPath, qint64 process)
{
    TavroWriteQueue::shared().waitForIdle(); // what the ledger queued has landed
    TavroJson::Json json = TavroJson::parse(readFile(ledgerPath));
    // Rewrites the process id of every entry, so the next instance sees them as left by another
    // process.
    for (auto& entry : json)
        entry["process"] = process;
    QVERIFY(writeFile(ledgerPath, TavroJson::dump(json)));
}

} // namespace

class TestPartialFileLedger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void recordConfirmStrike();
    void leftovers_data();
    void leftovers();
    void onlyWhatTheApplicationMakesIsDeleted_data();
    void onlyWhatTheApplicationMakesIsDeleted();
    void failedRemovalStaysListed_data();
    void failedRemovalStaysListed();
    void probeListsItsCoverCopy();
    void scratchNames_data();
    void scratchNames();
    void longScratchNamesFit_data();
    void longScratchNamesFit();
    void failedWriteIsReported();
    void linkAtTheLedgerIsReplaced();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // A new name of the form the probe gives its cover folders.
    static QString coverFolder()
    {
        // An uppercase UUID without braces, placed directly in the temporary folder.
        return QDir(QDir::tempPath()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    }
};

void TestPartialFileLedger::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestPartialFileLedger::recordConfirmStrike()
{
    // The data folder does not exist yet in the fresh temporary folder.
    TavroPartialFileLedger ledger(path("data/partial-files.json"));
    const QString file = path("Song.mp3");
    QVERIFY(ledger.record(file)); // before the tool has made it
    QCOMPARE(ledger.entries().size(), 1);
    QCOMPARE(ledger.entries().first().path, file);
    QCOMPARE(ledger.entries().first().process, QCoreApplication::applicationPid());
    // No identity is known until confirm() finds the file.
    QVERIFY(!ledger.entries().first().identity);
    QVERIFY(!ledger.confirm(file)); // not there yet

    QVERIFY(writeFile(file, "part"));
    QVERIFY(ledger.confirm(file));
    QCOMPARE(ledger.entries().first().identity, TavroPartialFileLedger::identityOf(file));
    // confirm() refuses a path that was never recorded.
    QVERIFY(!ledger.confirm(path("unlisted")));

    // Another process's ledger on the same file keeps its own entries.
    TavroPartialFileLedger other(ledger.ledgerPath());
    QVERIFY(other.record(path("other.mp3")));
    // Both instances read the same file, so each one's entries show through the other.
    QCOMPARE(ledger.entries().size(), 2);
    ledger.strike(file);
    other.strike(path("other.mp3"));
    QVERIFY(ledger.entries().isEmpty());
    // Striking the last entry removes the ledger file itself.
    QVERIFY(!QFileInfo::exists(ledger.ledgerPath()));
    QVERIFY(QFileInfo::exists(file)); // striking never deletes
}

void TestPartialFileLedger::leftovers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("stillListed");
    // Columns: the kind of leftover, whether removeLeftovers deletes it, and whether its entry is
    // still listed afterwards.
    QTest::newRow("the same file") << "same" << true << false;
    // The path now holds a different file than the one confirmed, so it is kept.
    QTest::newRow("a file put there afterwards") << "replaced" << false << false;
    // The freed inode number often goes to the next new file.
    QTest::newRow("a file made anew after it was deleted") << "remade" << false << false;
    QTest::newRow("a file never seen") << "unseen" << false << false;
    // Killed as the tool made it: only this application makes such a name.
    QTest::newRow("a scratch file never seen") << "scratch" << true << false;
    QTest::newRow("a scratch file put there afterwards") << "scratch replaced" << false << false;
    QTest::newRow("a cover folder with what it holds") << "folder" << true << false;
    QTest::newRow("the file is gone already") << "gone" << false << false;
    // This entry keeps this process's id, so it is neither removed nor dropped from the list.
    QTest::newRow("its process still runs") << "running" << false << true;
}

void TestPartialFileLedger::leftovers()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QFETCH(bool, stillListed);
    TavroPartialFileLedger ledger(path("partial-files.json"));
    // The kinds of path the application lists: a scratch name beside an output,
    // a UUID-named folder in the temporary folder. A file never seen is a
    // user's name, which stays unless it has a scratch name.
    const QString target = kind == QLatin1String("folder") ? coverFolder()
                           : kind == QLatin1String("unseen")
                               ? path("Song.mp3")
                               : TavroPartialFileLedger::scratchPath(path("Song.mp3"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(target));
        QVERIFY(writeFile(target + "/cover.jpg", "picture"));
        QVERIFY(ledger.record(target));
    } else if (kind == QLatin1String("unseen") || kind == QLatin1String("scratch")) {
        QVERIFY(ledger.record(target));
        QVERIFY(writeFile(target, "made after the last look"));
    } else {
        QVERIFY(ledger.record(target));
        QVERIFY(writeFile(target, "part"));
        QVERIFY(ledger.confirm(target));
    }
    // Covers both "replaced" and "scratch replaced"; rename puts a new file at the path in one
    // step.
    if (kind.endsWith(QLatin1String("replaced"))) {
        // Made before the old one goes, as a copy or move into place does.
        QVERIFY(writeFile(path("mine"), "my own"));
        QCOMPARE(
            std::rename(QFile::encodeName(path("mine")).constData(), QFile::encodeName(target).constData()),
            0);
    } else if (kind == QLatin1String("remade")) {
        QVERIFY(QFile::remove(target));
        QVERIFY(writeFile(target, "my own"));
    } else if (kind == QLatin1String("gone")) {
        QVERIFY(QFile::remove(target));
    }
    // The "running" row keeps this process's id, which is still alive.
    if (kind != QLatin1String("running"))
        hand(ledger.ledgerPath(), endedProcess());

    // A new instance over the same file stands in for the next launch.
    TavroPartialFileLedger nextStart(ledger.ledgerPath());
    QCOMPARE(nextStart.removeLeftovers(), removed ? 1 : 0);
    // The target exists unless it was removed, apart from "gone", where it was deleted beforehand.
    QCOMPARE(QFileInfo::exists(target), !removed && kind != QLatin1String("gone"));
    QCOMPARE(nextStart.entries().size(), stillListed ? 1 : 0);
    if (kind.endsWith(QLatin1String("replaced")) || kind == QLatin1String("remade"))
        QCOMPARE(readFile(target), QByteArray("my own"));
    // Removes what is left so the next row starts clean; folders go with m_dir.
    if (QFileInfo::exists(target) && !QFileInfo(target).isDir())
        QVERIFY(QFile::remove(target));
}

void TestPartialFileLedger::onlyWhatTheApplicationMakesIsDeleted_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    // In every row but the last, the target is something the application would never make.
    QTest::newRow("the music folder") << "music" << false;
    QTest::newRow("a song in it") << "song" << false;
    QTest::newRow("the temporary folder") << "temporary folder" << false;
    QTest::newRow("the music folder by a path through a cover folder") << "dotted" << false;
    QTest::newRow("a folder named like a scratch file") << "scratch folder" << false;
    QTest::newRow("a UUID-named folder outside the temporary folder") << "uuid elsewhere" << false;
    QTest::newRow("a folder inside a cover folder") << "inside cover" << false;
    QTest::newRow("a link to the music folder named like a cover folder") << "link as cover" << false;
    // Its links are removed, never followed.
    QTest::newRow("a cover folder holding a link to the music folder") << "cover with link" << true;
}

void TestPartialFileLedger::onlyWhatTheApplicationMakesIsDeleted()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    // A damaged or crafted ledger names the user's own files with their real identity.
    if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME") || qEnvironmentVariableIsEmpty("TMPDIR"))
        QSKIP("runs only through tests/sandbox.sh, in a throw-away home");
    const QDir home = QDir::home();
    const QString music = home.filePath("Music");
    QVERIFY(QDir().mkpath(music + "/Album"));
    QVERIFY(writeFile(music + "/song.flac", "a song"));
    QVERIFY(writeFile(music + "/Album/track.flac", "a track"));
    const QString cover = coverFolder();

    QString target;
    if (kind == QLatin1String("music")) {
        target = music;
    } else if (kind == QLatin1String("song")) {
        target = music + "/song.flac";
    } else if (kind == QLatin1String("temporary folder")) {
        target = QDir::tempPath();
        // A cover-named link to Music sits in the temporary folder, so its contents must survive
        // too.
        QVERIFY(QFile::link(music, cover)); // what it holds stays too
    } else if (kind == QLatin1String("dotted")) {
        QVERIFY(QDir().mkdir(cover));
        // The path starts inside a cover folder and climbs back out through "../" to Music.
        target = cover + "/" + QDir(cover).relativeFilePath(music);
        QVERIFY(target.contains("/../"));
    } else if (kind == QLatin1String("scratch folder")) {
        // A scratch name given to a folder with contents.
        target = TavroPartialFileLedger::scratchPath(home.filePath("Music.flac"));
        QVERIFY(QDir().mkpath(target + "/Album"));
        QVERIFY(writeFile(target + "/Album/track.flac", "a track"));
    } else if (kind == QLatin1String("uuid elsewhere")) {
        // A UUID name, but under Music and not in the temporary folder.
        target = music + "/" + QFileInfo(cover).fileName();
        QVERIFY(QDir().mkdir(target));
        QVERIFY(writeFile(target + "/cover.jpg", "a picture"));
    } else if (kind == QLatin1String("inside cover")) {
        QVERIFY(QDir().mkdir(cover));
        // A folder inside a cover folder, not the cover folder itself.
        target = cover + "/Album";
        QVERIFY(QDir().mkdir(target));
        QVERIFY(writeFile(target + "/track.flac", "a track"));
    } else if (kind == QLatin1String("link as cover")) {
        // A link that has a cover folder's name but points at Music.
        target = cover;
        QVERIFY(QFile::link(music, target));
    } else if (kind == QLatin1String("cover with link")) {
        // A real cover folder holding links to Music and to a song; the folder goes, and the links
        // go with it without touching what they point at.
        target = cover;
        QVERIFY(QDir().mkdir(target));
        QVERIFY(QFile::link(music, target + "/Music"));
        QVERIFY(QFile::link(music + "/song.flac", target + "/song.flac"));
    }
    // Snapshots taken after setup, compared once removeLeftovers has run.
    const QMap<QString, QByteArray> homeBefore = tree(home.path());
    const QMap<QString, QByteArray> targetBefore = tree(target);
    QVERIFY(homeBefore.contains("Music/Album/track.flac"));
    // A folder target must have contents, so an empty snapshot cannot pass by accident; a file
    // target is exempt.
    QVERIFY(!targetBefore.isEmpty() || !QFileInfo(target).isDir());

    // Outside the folders looked at, which must not change at all.
    TavroPartialFileLedger ledger(qEnvironmentVariable("XDG_DATA_HOME") + "/crafted/partial-files.json");
    QVERIFY(ledger.record(target)); // with the identity it has now
    QVERIFY(ledger.entries().first().identity);
    // Given to an ended process, so only the path and identity checks stand between the entry and
    // deletion.
    hand(ledger.ledgerPath(), endedProcess());
    TavroPartialFileLedger nextStart(ledger.ledgerPath());
    QCOMPARE(nextStart.removeLeftovers(), removed ? 1 : 0);

    // Every row leaves the home tree exactly as it was.
    QCOMPARE(tree(home.path()), homeBefore);
    // exists() follows links, so a dangling link also counts as still present.
    QCOMPARE(QFileInfo::exists(target) || QFileInfo(target).isSymLink(), !removed);
    if (!removed)
        QCOMPARE(tree(target), targetBefore);
    // Nothing the application would ever remove: not listed again.
    QVERIFY(nextStart.entries().isEmpty());
    // Removes the cover made in setup, whether it is a link or a folder.
    if (QFileInfo(cover).isSymLink())
        QVERIFY(QFile::remove(cover));
    else if (QFileInfo(cover).isDir())
        QVERIFY(QDir(cover).removeRecursively());
}

void TestPartialFileLedger::failedRemovalStaysListed_data()
{
    QTest::addColumn<QString>("kind");
    // Each row's removal is blocked: by a folder without write permission, or by depth.
    QTest::newRow("a cover folder made read-only") << "read-only folder";
    QTest::newRow("a scratch file in a folder made read-only") << "read-only scratch";
    // Fails for root too: no path can name what lies deeper than PATH_MAX.
    QTest::newRow("a cover folder deeper than a path can name") << "deep";
}

void TestPartialFileLedger::failedRemovalStaysListed()
{
    QFETCH(QString, kind);
    const bool deep = kind == QLatin1String("deep");
    QString target;
    QString locked;
    if (kind == QLatin1String("read-only scratch")) {
        QVERIFY(QDir().mkdir(path("out")));
        target = TavroPartialFileLedger::scratchPath(path("out/Song.flac"));
        QVERIFY(writeFile(target, QByteArray(1 << 20, 'x')));
        // Removing a file needs write permission on its folder, so the folder holding the scratch
        // file is the one locked.
        locked = path("out");
    } else {
        target = coverFolder();
        QVERIFY(QDir().mkdir(target));
        QVERIFY(writeFile(target + "/cover.jpg", "picture"));
        // The cover folder is locked itself, so the picture inside cannot be removed and the
        // folder stays non-empty.
        locked = target;
    }
    TavroPartialFileLedger ledger(path("partial-files.json"));
    QVERIFY(ledger.record(target));
    hand(ledger.ledgerPath(), endedProcess());

    // Undone at the end even when a check fails, so that the folders can be cleaned.
    DeepChain chain;
    // The destructor gives the owner back read, write and execute; it does nothing when no folder
    // was set, as in the deep row.
    struct Unlock {
        QString folder;
        ~Unlock()
        {
            if (!folder.isEmpty())
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        }
    } unlock;
    if (deep) {
        // The chain is built inside the cover folder, so removing the folder must reach its far
        // end.
        QVERIFY(chain.make(target));
    } else {
        unlock.folder = locked;
        // Read and execute only: the folder can be listed and entered but not changed.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    TavroPartialFileLedger nextStart(ledger.ledgerPath());
    {
        // The clean-up runs on the writer thread; the read-only folder binds it, root's too.
        std::optional<TestSupport::WriterPermissionsBind> bound;
        // The deep row needs no permission binding, since depth alone blocks removal.
        if (!deep)
            QVERIFY(bound.emplace().ok());
        // Nothing is counted as removed while the obstacle stands.
        QCOMPARE(nextStart.removeLeftovers(), 0);
    }
    QVERIFY(QFileInfo::exists(target));
    QCOMPARE(nextStart.entries().size(), 1);
    QCOMPARE(nextStart.entries().first().path, target);
    // The log names the path that could not be removed.
    QVERIFY(TestSupport::currentLog().contains("[Partial files] Could not remove " + target));

    // Listed still, so the start after the obstacle has gone removes it.
    if (deep)
        QVERIFY(chain.remove());
    else
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
    TavroPartialFileLedger laterStart(ledger.ledgerPath());
    // The same entry is removed now that nothing blocks it.
    QCOMPARE(laterStart.removeLeftovers(), 1);
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(laterStart.entries().isEmpty());
}

void TestPartialFileLedger::probeListsItsCoverCopy()
{
    // Each call yields the tool's path, or nothing when the tool is not installed.
    const auto ffmpeg = TestSupport::systemTool("ffmpeg");
    const auto ffprobe = TestSupport::systemTool("ffprobe");
    if (!ffmpeg || !ffprobe)
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QVERIFY(TestSupport::makeFixture(m_dir->path(), "tone_cover.mp3"));
    // ffmpeg notes what the ledger lists while it extracts the picture.
    const auto ledger = TavroPartialFileLedger::shared();
    QVERIFY(QDir().mkdir(path("tools")));
    // ffprobe is linked into the tool folder unchanged; ffmpeg is replaced by a script that copies
    // the ledger to "listed" and then runs the real ffmpeg with the same arguments.
    QVERIFY(QFile::link(*ffprobe, path("tools/ffprobe")));
    TestSupport::writeScript(
        path("tools"), "ffmpeg",
        QStringLiteral("cp '%1' '%2'\nexec '%3' \"$@\"").arg(ledger->ledgerPath(), path("listed"), *ffmpeg));
    // probe() uses this folder for its tools until the setting is reset right after.
    FFMpegService::setToolDirectory(path("tools"));
    const TavroMediaInfo info =
        TestSupport::await(FFMpegService::probe(QUrl::fromLocalFile(path("tone_cover.mp3"))));
    FFMpegService::setToolDirectory(std::nullopt);

    QVERIFY(info.artwork && !info.artwork->isEmpty());
    const TavroJson::Json listed = TavroJson::parse(readFile(path("listed")));
    // Exactly one entry, the cover folder, was listed while ffmpeg ran.
    QCOMPARE(listed.size(), 1u);
    QVERIFY(listed[0].contains("inode")); // known before the tool started
    const QString folder = QString::fromStdString(listed[0]["path"].get<std::string>());
    QVERIFY(folder.startsWith(QDir::tempPath()));
    // After the probe the folder is gone and its entry struck.
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(ledger->entries().isEmpty());
}

void TestPartialFileLedger::scratchNames_data()
{
    // Columns: the final name, and the start and end its scratch name must have.
    QTest::addColumn<QString>("finalName");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("plain") << "Song.mp3"
                           << ".Song."
                           << ".mp3";
    QTest::newRow("counted") << "Song 1.flac"
                             << ".Song 1."
                             << ".flac";
    QTest::newRow("dots in the name") << "a.b.wav"
                                      << ".a.b."
                                      << ".wav";
    // No extension gives an empty end, so the name ends with the UUID.
    QTest::newRow("no extension") << "Song"
                                  << ".Song."
                                  << "";
}

void TestPartialFileLedger::scratchNames()
{
    QFETCH(QString, finalName);
    QFETCH(QString, start);
    QFETCH(QString, end);
    const QString scratch = TavroPartialFileLedger::scratchPath(path(finalName));
    QCOMPARE(QFileInfo(scratch).absolutePath(), QFileInfo(path(finalName)).absolutePath());
    const QString name = QFileInfo(scratch).fileName();
    QVERIFY2(name.startsWith(start) && name.endsWith(end), qPrintable(name));
    // The middle is a 36-character UUID, so "a.b.wav" gives ".a.b." plus 36 plus ".wav".
    QCOMPARE(name.size(), start.size() + 36 + end.size());
    QVERIFY(TavroPartialFileLedger::isScratchPath(scratch));
    // Each call makes a fresh UUID, so two scratch names for one file differ.
    QVERIFY(scratch != TavroPartialFileLedger::scratchPath(path(finalName)));
    // Names a user or another program would give are not taken for one.
    QVERIFY(!TavroPartialFileLedger::isScratchPath(path(finalName)));
    QVERIFY(!TavroPartialFileLedger::isScratchPath(path("." + finalName)));
    // Dropping the leading dot, or lowering the case below, makes the name unrecognised.
    QVERIFY(!TavroPartialFileLedger::isScratchPath(QString(scratch).replace(start, start.mid(1))));
    QVERIFY(!TavroPartialFileLedger::isScratchPath(scratch.toLower()));
}

void TestPartialFileLedger::longScratchNamesFit_data()
{
    QTest::addColumn<QString>("finalName");
    // Worked example: ".", the name part, "." and 36 UUID characters come to 38 bytes around it,
    // so with ".mp3" at most 255-38-4=213 bytes are kept.
    QTest::addColumn<int>("kept"); // bytes of the name part
    QTest::newRow("217 bytes, kept whole") << QString(213, 'c') + ".mp3" << 213;
    QTest::newRow("218 bytes") << QString(214, 'c') + ".mp3" << 213;
    // With ".flac" the limit is 255-38-5=212 bytes.
    QTest::newRow("250 bytes of ASCII") << QString(245, 'a') + ".flac" << 212;
    // With ".wav" the limit is 213 bytes, and 71 three-byte characters fill it exactly.
    QTest::newRow("253 bytes of CJK") << QString(83, QChar(0x97F3)) + ".wav" << 213;
    // 1 + 3×70 = 211, since a 71st character would need 214 bytes.
    QTest::newRow("CJK cut inside a character") << "a" + QString(82, QChar(0x97F3)) + ".wav" << 211;
    // 53 four-byte characters make 212 bytes; a 54th would need 216.
    QTest::newRow("four-byte characters cut inside one") << QString("🎵").repeated(62) + ".wav" << 212;
    // Without an extension the limit is 255-38=217 bytes.
    QTest::newRow("255 bytes without an extension") << QString(255, 'b') << 217;
}

void TestPartialFileLedger::longScratchNamesFit()
{
    QFETCH(QString, finalName);
    QFETCH(int, kept);
    QVERIFY(QFile::encodeName(finalName).size() <= 255);
    QVERIFY(writeFile(path(finalName), "final"));
    const QString scratch = TavroPartialFileLedger::scratchPath(path(finalName));
    const QString name = QFileInfo(scratch).fileName();
    QVERIFY2(QFile::encodeName(name).size() <= 255, qPrintable(name));
    QCOMPARE(QFileInfo(scratch).absolutePath(), m_dir->path());

    // ".<name part>.<UUID>.<extension>": the UUID and the extension whole, the
    // name part its first whole characters.
    const QString suffix = QFileInfo(finalName).suffix();
    const QString tail = suffix.isEmpty() ? QString() : "." + suffix;
    QVERIFY(name.startsWith('.') && name.endsWith(tail));
    // 37 is the UUID and the dot before it; the name part is what lies between the leading dot and
    // that dot.
    const QString part = name.mid(1, name.size() - 1 - 37 - tail.size());
    QCOMPARE(QFile::encodeName(part).size(), kept);
    // The kept part is a prefix of the final name without its extension.
    QVERIFY(QFileInfo(finalName).completeBaseName().startsWith(part));
    QCOMPARE(name.at(1 + part.size()), QChar('.'));
    QVERIFY(!QUuid::fromString(name.mid(2 + part.size(), 36)).isNull());
    QVERIFY(TavroPartialFileLedger::isScratchPath(scratch));
    QVERIFY(writeFile(scratch, "scratch")); // the file system takes the name
}

void TestPartialFileLedger::failedWriteIsReported()
{
    TavroPartialFileLedger ledger(path("partial-files.json"));
    QVERIFY(ledger.record(path("first.mp3")));
    const QByteArray before = readFile(ledger.ledgerPath());
    {
        // While files are limited to 16 bytes, the rewritten ledger cannot be written, so record()
        // fails.
        TestSupport::FileSizeLimit full(16);
        QVERIFY(full.ok());
        QVERIFY(!ledger.record(path("second.mp3")));
    }
    // The failed record leaves both the file and the in-memory list as they were.
    QCOMPARE(readFile(ledger.ledgerPath()), before);
    QCOMPARE(ledger.entries().size(), 1);
    ledger.strike(path("first.mp3"));
    QVERIFY(ledger.entries().isEmpty());

    // Where no one, root included, can write: the log says what is not listed.
    QVERIFY(writeFile(path("a file"), "in the way"));
    // The ledger's folder is a regular file, so any write there fails with ENOTDIR.
    TavroPartialFileLedger blocked(path("a file/partial-files.json"));
    QSignalSpy unwritten(&blocked, &TavroPartialFileLedger::unwritten);
    QVERIFY(!blocked.record(path("third.mp3")));
    QVERIFY(TestSupport::currentLog().contains("[Partial files] Could not write " + blocked.ledgerPath() +
                                               "; after a crash, " + path("third.mp3")));
    // The window hears of it too, with the reason.
    const QString reason = "Could not write " + blocked.ledgerPath() + ": " + qt_error_string(ENOTDIR);
    // The signal fired once, carrying the reason built from ENOTDIR.
    QCOMPARE(unwritten, QList<QVariantList>{{reason}});
    // Told on this thread once the write has failed.
    const QFuture<bool> listed = blocked.recordInBackground(path("fourth.mp3"));
    QTRY_VERIFY(listed.isFinished());
    QVERIFY(!listed.result());
    QCOMPARE(unwritten.size(), 2);
    QCOMPARE(unwritten.last(), QVariantList{reason});
}

void TestPartialFileLedger::linkAtTheLedgerIsReplaced()
{
    QVERIFY(QDir(m_dir->path()).mkdir("mine"));
    const QString users = path("mine/notes.json");
    QVERIFY(writeFile(users, "the user's own words"));
    TavroPartialFileLedger ledger(path("partial-files.json"));
    // The ledger path is a link to the user's file; record() replaces the link rather than writing
    // through it.
    QVERIFY(QFile::link(users, ledger.ledgerPath()));
    QVERIFY(ledger.record(path(".a.scratch")));
    QCOMPARE(readFile(users), QByteArray("the user's own words"));
    QVERIFY(!QFileInfo(ledger.ledgerPath()).isSymLink());
    QCOMPARE(ledger.entries().size(), 1);
    QCOMPARE(ledger.entries().first().path, path(".a.scratch"));

    ledger.strike(path(".a.scratch"));
    QVERIFY(ledger.entries().isEmpty());
    // Striking the last entry removes the ledger file, while the user's file keeps its words.
    QVERIFY(!QFileInfo::exists(ledger.ledgerPath()));
    QCOMPARE(readFile(users), QByteArray("the user's own words"));
}

QTEST_GUILESS_MAIN(TestPartialFileLedger)
#include "tst_partialfileledger.moc"
