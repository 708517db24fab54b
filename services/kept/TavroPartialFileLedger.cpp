#include "TavroPartialFileLedger.h"

#include "TavroFileWriter.h"
#include "TavroJson.h"
#include "TavroLogger.h"
#include "TavroWriteQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

namespace {

using TavroJson::Json;

bool isRunning(qint64 process)
{
    if (process <= 0)
        return false;
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

QList<TavroPartialFileLedger::Entry> readEntries(const QString& ledgerPath)
{
    QFile file(ledgerPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<TavroPartialFileLedger::Entry> entries;
    try {
        const Json json = TavroJson::parse(file.readAll());
        if (!json.is_array())
            return {};
        for (const Json& element : json) {
            const auto path = element.find("path");
            const auto process = element.find("process");
            if (path == element.end() || !path->is_string() || process == element.end() ||
                !process->is_number_integer())
                continue;
            TavroPartialFileLedger::Entry entry;
            entry.path = QString::fromStdString(path->get<std::string>());
            entry.process = process->get<qint64>();
            const auto device = element.find("device");
            const auto inode = element.find("inode");
            const auto birth = element.find("birth");
            if (device != element.end() && inode != element.end() && device->is_number_unsigned() &&
                inode->is_number_unsigned()) {
                entry.identity = TavroPartialFileLedger::Identity{device->get<quint64>(),
                                                                  inode->get<quint64>(), std::nullopt};
                if (birth != element.end() && birth->is_number_integer())
                    entry.identity->birth = birth->get<qint64>();
            }
            entries.append(entry);
        }
    } catch (const std::exception&) {
        // A damaged ledger lists nothing; the next write replaces it.
        return {};
    }
    return entries;
}

// Empty when written; else what went wrong, naming the ledger file.
QString writeEntries(const QString& ledgerPath, const QList<TavroPartialFileLedger::Entry>& entries)
{
    const auto failure = [&](const QString& reason) {
        return QStringLiteral("Could not write %1: %2").arg(ledgerPath, reason);
    };
    if (entries.isEmpty()) {
        // The name goes, never a file a link there points to.
        if (::unlink(QFile::encodeName(ledgerPath).constData()) == 0 || errno == ENOENT)
            return {};
        return failure(qt_error_string(errno));
    }
    Json json = Json::array();
    for (const auto& entry : entries) {
        Json element = Json::object();
        element["path"] = entry.path.toStdString();
        if (entry.identity) {
            element["device"] = entry.identity->device;
            element["inode"] = entry.identity->inode;
            if (entry.identity->birth)
                element["birth"] = *entry.identity->birth;
        }
        element["process"] = entry.process;
        json.push_back(std::move(element));
    }
    // The data folder's own fault (a read-only home, say) names the cause better
    // than the missing folder it leaves.
    std::error_code made;
    std::filesystem::create_directories(QFile::encodeName(QFileInfo(ledgerPath).absolutePath()).toStdString(),
                                        made);
    if (made)
        return failure(qt_error_string(made.value()));
    QByteArray text;
    try {
        text = TavroJson::dump(json);
    } catch (const std::exception& error) {
        return failure(QString::fromUtf8(error.what()));
    }
    QString reason;
    // The ledger's own name gets the new file: a link there is replaced, never written through.
    if (!TavroFileWriter::replaceName(ledgerPath, text, &reason))
        return failure(reason);
    return {};
}

// Reads, changes and writes the ledger under a lock shared with other
// processes. Empty when written (or nothing changed), else why not.
template <typename Change> QString change(const QString& ledgerPath, Change change)
{
    QLockFile lock(ledgerPath + QStringLiteral(".lock"));
    QDir().mkpath(QFileInfo(ledgerPath).absolutePath());
    // A lock that cannot be had in time (a hung peer) must not stop an export.
    const bool locked = lock.tryLock(2000);
    QList<TavroPartialFileLedger::Entry> entries = readEntries(ledgerPath);
    const QString failure = change(entries) ? writeEntries(ledgerPath, entries) : QString();
    if (locked)
        lock.unlock();
    return failure;
}

// The longest file name the usual Linux file systems take, in bytes.
constexpr qsizetype nameMax = 255;

// An upper-case UUID, as the application writes them into names.
const QString uuidPattern = QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

void logUnwritten(const QString& ledgerPath, const QString& path)
{
    TavroLogger::shared().log(QStringLiteral("[Partial files] Could not write ") + ledgerPath +
                                  QStringLiteral("; after a crash, ") + path +
                                  QStringLiteral(" would not be cleaned up"),
                              TavroLogger::Level::warn);
}

// The entry's own file type (a link is not followed), or the errno of the look.
struct Look {
    bool found = false;
    bool folder = false;
    int error = 0;
};

Look look(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {false, false, errno};
    return {true, S_ISDIR(status.st_mode), 0};
}

// Gone for good, not merely out of sight (a folder that cannot be searched).
bool isGone(const QString& path)
{
    const Look found = look(path);
    return !found.found && (found.error == ENOENT || found.error == ENOTDIR);
}

// A folder the probe makes for its cover copies: an upper-case UUID directly
// in the temporary folder.
bool isTemporaryFolderPath(const QString& path)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(uuidPattern));
    const QFileInfo info(path);
    return form.match(info.fileName()).hasMatch() && info.absolutePath() == QDir::cleanPath(QDir::tempPath());
}

// Only the two kinds of path this application lists are ever deleted: a scratch
// file beside an output, and a cover folder of its own in the temporary folder.
// Whatever else a damaged or crafted ledger names is left alone.
bool removeMadeHere(const QString& path, bool* madeHere)
{
    const Look found = look(path);
    // Spelled as the application spells its paths: nothing to resolve.
    *madeHere = found.found && QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path &&
                (found.folder ? isTemporaryFolderPath(path) : TavroPartialFileLedger::isScratchPath(path));
    if (!*madeHere)
        return false;
    // removeRecursively() removes the links inside without following them.
    return found.folder ? QDir(path).removeRecursively() : QFile::remove(path);
}

} // namespace

TavroPartialFileLedger::TavroPartialFileLedger(QString ledgerPath) : m_ledgerPath(std::move(ledgerPath))
{
    // Made first, the queue outlives the shared ledger, whose last strikes it still writes.
    TavroWriteQueue::shared();
}

std::shared_ptr<TavroPartialFileLedger> TavroPartialFileLedger::shared()
{
    static const auto ledger = std::make_shared<TavroPartialFileLedger>(
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
            .filePath(QStringLiteral("partial-files.json")));
    return ledger;
}

std::optional<TavroPartialFileLedger::Identity> TavroPartialFileLedger::identityOf(const QString& path)
{
    struct statx status {};
    if (path.isEmpty() || ::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                                  STATX_INO | STATX_BTIME, &status) != 0)
        return std::nullopt;
    Identity identity{::makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino, std::nullopt};
    if (status.stx_mask & STATX_BTIME)
        identity.birth = qint64(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec;
    return identity;
}

QString TavroPartialFileLedger::scratchPath(const QString& finalPath)
{
    const QFileInfo info(finalPath);
    QString tail = QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!info.suffix().isEmpty())
        tail += QLatin1Char('.') + info.suffix();
    // The UUID and the extension stay whole; the name part gives way, cut before
    // a UTF-8 continuation byte (10xxxxxx) so that no character is split.
    QByteArray base = QFile::encodeName(info.completeBaseName());
    const qsizetype room = nameMax - 1 - QFile::encodeName(tail).size();
    if (base.size() > room) {
        qsizetype cut = qMax<qsizetype>(room, 0);
        while (cut > 0 && (uchar(base.at(cut)) & 0xC0) == 0x80)
            --cut;
        base.truncate(cut);
    }
    return info.dir().filePath(QLatin1Char('.') + QFile::decodeName(base) + tail);
}

namespace {

// ".<name>.<UUID>.<ext>": the name and the extension captured.
QRegularExpressionMatch matchScratchName(const QString& fileName)
{
    static const QRegularExpression form(QStringLiteral("^\\.(.*)\\.") + uuidPattern +
                                             QStringLiteral("(\\.[^.]+)?$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return form.match(fileName);
}

} // namespace

bool TavroPartialFileLedger::isScratchPath(const QString& path)
{
    return matchScratchName(QFileInfo(path).fileName()).hasMatch();
}

QString TavroPartialFileLedger::finalPath(const QString& path)
{
    const QFileInfo info(path);
    const auto match = matchScratchName(info.fileName());
    if (!match.hasMatch())
        return path;
    return info.dir().filePath(match.captured(1) + match.captured(2));
}

QFuture<QString> TavroPartialFileLedger::queueRecord(const QString& path)
{
    const qint64 self = QCoreApplication::applicationPid();
    const auto identity = identityOf(path);
    m_listed.insert(path);
    if (identity)
        m_confirmed.insert(path);
    else
        m_confirmed.remove(path);
    return TavroWriteQueue::shared().enqueue([ledgerPath = m_ledgerPath, path, identity, self] {
        const QString failure = change(ledgerPath, [&](QList<Entry>& entries) {
            entries.removeIf([&](const Entry& e) { return e.path == path && e.process == self; });
            entries.append(Entry{path, identity, self});
            return true;
        });
        if (!failure.isEmpty())
            logUnwritten(ledgerPath, path);
        return failure;
    });
}

QFuture<bool> TavroPartialFileLedger::recordInBackground(const QString& path)
{
    // Told on the main thread; the ledger's end drops what is not told yet.
    return queueRecord(path).then(this, [this](const QString& failure) {
        if (!failure.isEmpty())
            Q_EMIT unwritten(failure);
        return failure.isEmpty();
    });
}

bool TavroPartialFileLedger::record(const QString& path)
{
    // Waited for here, on the main thread: no continuation may wait for it.
    const QString failure = queueRecord(path).result();
    if (!failure.isEmpty())
        Q_EMIT unwritten(failure);
    return failure.isEmpty();
}

bool TavroPartialFileLedger::confirm(const QString& path)
{
    if (m_confirmed.contains(path))
        return true;
    if (!m_listed.contains(path))
        return false;
    const auto identity = identityOf(path);
    if (!identity)
        return false;
    m_confirmed.insert(path);
    const qint64 self = QCoreApplication::applicationPid();
    TavroWriteQueue::shared().enqueue([ledgerPath = m_ledgerPath, path, identity, self] {
        change(ledgerPath, [&](QList<Entry>& entries) {
            bool listed = false;
            for (Entry& entry : entries)
                if (entry.path == path && entry.process == self) {
                    entry.identity = identity;
                    listed = true;
                }
            return listed;
        });
    });
    return true;
}

void TavroPartialFileLedger::strike(const QString& path)
{
    m_listed.remove(path);
    m_confirmed.remove(path);
    const qint64 self = QCoreApplication::applicationPid();
    TavroWriteQueue::shared().enqueue([ledgerPath = m_ledgerPath, path, self] {
        change(ledgerPath, [&](QList<Entry>& entries) {
            return entries.removeIf([&](const Entry& e) { return e.path == path && e.process == self; }) > 0;
        });
    });
}

QList<TavroPartialFileLedger::Entry> TavroPartialFileLedger::entries() const
{
    TavroWriteQueue::shared().waitForIdle();
    return readEntries(m_ledgerPath);
}

int TavroPartialFileLedger::removeLeftovers()
{
    return TavroWriteQueue::shared()
        .enqueue([ledgerPath = m_ledgerPath] {
            int removed = 0;
            change(ledgerPath, [&](QList<Entry>& entries) {
                const auto before = entries.size();
                entries.removeIf([&](const Entry& entry) {
                    if (isRunning(entry.process))
                        return false;
                    const auto identity = identityOf(entry.path);
                    // Kept while it cannot be looked at: it may still be there.
                    if (!identity)
                        return isGone(entry.path);
                    // A file seen while listed goes only while it is still that file. One never
                    // seen cannot be told from one put there later, so it stays, unless its
                    // name is a scratch name, which nobody else makes.
                    const bool ours = entry.identity ? identity == entry.identity : isScratchPath(entry.path);
                    if (!ours)
                        return true;
                    bool madeHere = false;
                    if (removeMadeHere(entry.path, &madeHere)) {
                        ++removed;
                        return true;
                    }
                    if (!madeHere) {
                        TavroLogger::shared().log(
                            QStringLiteral("[Partial files] Left ") + entry.path +
                                QStringLiteral(" alone: this application never makes it"),
                            TavroLogger::Level::warn);
                        return true;
                    }
                    // Listed until it is gone, so that the next start tries again.
                    if (isGone(entry.path))
                        return true;
                    TavroLogger::shared().log(QStringLiteral("[Partial files] Could not remove ") +
                                                  entry.path,
                                              TavroLogger::Level::warn);
                    return false;
                });
                return entries.size() != before;
            });
            return removed;
        })
        .result();
}
