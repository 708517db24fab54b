/*
 * Each log call formats the entry on the caller's thread, hands the bare message to the system
 * sink, then queues the entry's UTF-8 bytes on a one-thread pool that appends them to the current
 * file. The file path is rebuilt on every use from the base folder and logFileName. logFileName
 * lives in the shared State under its mutex, because the writer thread renames it on rotation
 * while callers may read it. Queued tasks reach the State only through a weak pointer.
 */
#include "TavroLogger.h"

#include "TavroConsole.h"
#include "TavroDateText.h"
#include "TavroNumbers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

// Shared with the writer thread, which holds it weakly.
struct TavroLogger::State {
    // Empty optional means the platform's writable application-data folder is used.
    std::optional<QString> baseDirectory;
    mutable QMutex mutex;
    QString logFileName; // guarded by mutex: rotation runs on the writer thread

    std::optional<QString> logDirectoryPath() const
    {
        // The base folder is resolved on each call, not cached, so the folder is recreated if it
        // was removed.
        const QString base = baseDirectory
                                 ? *baseDirectory
                                 : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // An empty writable location means there is no log folder and no file.
        if (base.isEmpty())
            return std::nullopt;
        const QString dir = QDir(base).filePath(QStringLiteral("log"));
        QDir().mkpath(dir); // a failure shows up as a write failure
        return dir;
    }

    std::optional<QString> currentFilePath() const
    {
        const auto dir = logDirectoryPath();
        if (!dir)
            return std::nullopt;
        // The lock covers only the read of logFileName, not the folder creation.
        QMutexLocker lock(&mutex);
        return QDir(*dir).filePath(logFileName + QStringLiteral(".log"));
    }
};

TavroLogger& TavroLogger::shared()
{
    // A function-local static is built on the first call, and the language makes that construction
    // thread-safe.
    static TavroLogger instance(QStringLiteral("com.yourapp"));
    return instance;
}

TavroLogger::TavroLogger(const QString& subsystem, std::shared_ptr<SystemLogSink> sink,
                         std::optional<QString> baseDirectory)
    : m_subsystem(subsystem), m_sink(std::move(sink)), m_state(std::make_shared<State>())
{
    m_state->baseDirectory = std::move(baseDirectory);
    // The first file is named after the construction time, to the second.
    m_state->logFileName = QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
    // With a single thread, entries reach the file in the order log queued them.
    m_queue.setMaxThreadCount(1);
    m_queue.setThreadPriority(QThread::LowPriority);
    m_queue.setObjectName(QStringLiteral("com.tavro.logger"));
}

TavroLogger::~TavroLogger()
{
    // Entries already queued still reach the file.
    m_queue.waitForDone();
}

void TavroLogger::log(const QString& message, Level level)
{
    const QString entry =
        formatEntry(TavroDateText::mediumDateTime(QDateTime::currentDateTime()), level, message);
    // The system log gets the message without date or marker, synchronously and before any file
    // write.
    if (m_sink)
        m_sink->write(m_subsystem, QStringLiteral("Application"), systemLogType(level), message);
    // The entry is converted to UTF-8 here and captured by value, so the task doesn't share the
    // QString.
    std::weak_ptr<State> weak = m_state;
    m_queue.start([weak, bytes = entry.toUtf8()] {
        if (auto state = weak.lock())
            writeEntry(*state, bytes);
    });
}

void TavroLogger::writeEntry(State& state, const QByteArray& entry)
{
    const auto path = state.currentFilePath();
    if (!path)
        return;
    // Append only, one write per entry: an existing file is never replaced, and
    // entries of two processes sharing a file never interleave.
    const QByteArray native = QFile::encodeName(*path);
    // Never through a link: lines appended there would land in whatever file it names.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // An error of 0 afterwards means the whole entry was written.
    ssize_t written = -1;
    int error = 0;
    if (fd >= 0) {
        written = ::write(fd, entry.constData(), static_cast<size_t>(entry.size()));
        // A short write sets no errno, so it is reported as EIO.
        if (written != entry.size())
            error = written < 0 ? errno : EIO;
    } else {
        error = errno;
    }
    if (error != 0) {
        if (fd >= 0)
            ::close(fd);
        TavroConsole::printLine(QStringLiteral("TavroLogger: write failed \u2014 ") +
                                QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    struct stat info {};
    // The size is measured after the append. If fstat fails, rotation is simply skipped.
    const bool haveSize = ::fstat(fd, &info) == 0;
    ::close(fd);
    // Rotation happens after the write, so the entry that crosses the limit stays in the old file.
    // A file at 2,097,100 bytes that gets a 100-byte entry reaches 2,097,200, which is above
    // 2,097,152, so the next entry goes to the next name.
    if (haveSize && info.st_size > maxFileSize) {
        QMutexLocker lock(&state.mutex);
        state.logFileName = nextLogFileName(state.logFileName);
    }
}

std::optional<QUrl> TavroLogger::logDirectory() const
{
    const auto dir = m_state->logDirectoryPath();
    if (!dir)
        return std::nullopt;
    return QUrl::fromLocalFile(*dir);
}

std::optional<QUrl> TavroLogger::currentLogFileURL() const
{
    const auto path = m_state->currentFilePath();
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

std::optional<QString> TavroLogger::readCurrentLog() const
{
    const auto path = m_state->currentFilePath();
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The decoder is stateless, so any invalid UTF-8 in the file sets hasError and the whole read
    // gives nothing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void TavroLogger::deleteCurrentLog() const
{
    // Only the current file is removed. The next write creates it again through O_CREAT.
    if (const auto path = m_state->currentFilePath())
        QFile::remove(*path);
}

QString TavroLogger::logFileName() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->logFileName;
}

void TavroLogger::waitForIdle()
{
    m_queue.waitForDone();
}

QString TavroLogger::rawValue(Level level)
{
    return tavroLoggerLevelTable.rawValue(level);
}

std::optional<TavroLogger::Level> TavroLogger::levelFromRawValue(const QString& text)
{
    return tavroLoggerLevelTable.fromRawValue(text);
}

SystemLogSink::Type TavroLogger::systemLogType(Level level)
{
    // Each level is mapped one step more severe in the system log from warn upwards.
    switch (level) {
    case Level::debug:
        return SystemLogSink::Type::debug;
    case Level::info:
        return SystemLogSink::Type::info;
    case Level::warn:
        return SystemLogSink::Type::error;
    case Level::error:
        return SystemLogSink::Type::fault;
    }
    // This is reached only for a value outside the enumerators.
    return SystemLogSink::Type::info;
}

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // These are LF, VT, FF, CR, NEL, LS and PS. A CRLF pair counts as two breaks and gives an
    // empty continuation line.
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

} // namespace

QString TavroLogger::formatEntry(const QString& date, Level level, const QString& message)
{
    const QString marker = QLatin1Char('[') + rawValue(level) + QStringLiteral("] ");
    // Three covers the "[" and "] " around the date, so markers line up. Date "D" gives "[D]
    // [INFO] a" and then "    [INFO] b".
    const QString indent(date.size() + 3, QLatin1Char(' '));
    QString entry = QLatin1Char('[') + date + QStringLiteral("] ") + marker;
    for (QChar c : message) {
        if (isLineBreak(c))
            entry += QLatin1Char('\n') + indent + marker;
        else
            entry += c;
    }
    // A message that ends in a line break leaves a final line holding only the marker.
    entry += QLatin1Char('\n');
    return entry;
}

QString TavroLogger::nextLogFileName(const QString& name)
{
    // Only the last blank counts. A launch-time name has none, so it gets " 1".
    const qsizetype blank = name.lastIndexOf(QLatin1Char(' '));
    if (blank < 0)
        return name + QStringLiteral(" 1");
    const QString before = name.left(blank);
    const auto parsed = TavroNumbers::parseCInt64(QStringView(name).mid(blank + 1));
    // An unparsable suffix or the largest qint64 restarts at 0, so "T x" becomes "T 1" and number
    // + 1 cannot overflow.
    const qint64 number = parsed && *parsed < std::numeric_limits<qint64>::max() ? *parsed : 0;
    return before + QLatin1Char(' ') + QString::number(number + 1);
}
