/*
 * Process-level helpers for tests: StdoutCapture points file descriptor 1 at an unlinked temporary
 * file and reads it back, and NoFolderOpener empties PATH and unsets the browser variables while
 * it lives. Both restore what they changed in their destructors. Free functions find and run
 * ffmpeg-style tools, write scripts and files and list folders. LogMark and currentLog() read the
 * shared logger's files after waiting for it to be idle.
 */
#include "TestSupport.h"

#include "TavroLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace TestSupport {

StdoutCapture::StdoutCapture()
{
    // Flushed first, so output buffered before the capture still reaches the real stdout.
    std::fflush(stdout);
    char name[] = "/tmp/vezuda-stdout-XXXXXX";
    // The name is unlinked at once; only the open descriptor keeps the file, and it disappears
    // when closed.
    m_fileFd = ::mkstemp(name);
    ::unlink(name);
    // The original stdout is kept as a duplicate so the destructor can put it back with dup2.
    m_savedFd = ::dup(1);
    ::dup2(m_fileFd, 1);
}

StdoutCapture::~StdoutCapture()
{
    // Flushed before restoring, so output buffered during the capture lands in the file.
    std::fflush(stdout);
    ::dup2(m_savedFd, 1);
    ::close(m_savedFd);
    ::close(m_fileFd);
}

QString StdoutCapture::text()
{
    std::fflush(stdout);
    QByteArray bytes;
    // The size comes from the end offset; pread reads from offset 0 without moving the file
    // offset, so later writes still append, and a short read gives an empty string.
    const off_t size = ::lseek(m_fileFd, 0, SEEK_END);
    bytes.resize(size);
    if (size > 0 && ::pread(m_fileFd, bytes.data(), static_cast<size_t>(size), 0) != size)
        bytes.clear();
    return QString::fromUtf8(bytes);
}

QStringList StdoutCapture::lines()
{
    // Empty lines, including the one after a final newline, are dropped.
    return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

NoFolderOpener::NoFolderOpener()
{
    // A variable that was unset is saved as nullopt, so the destructor can tell unset from empty.
    for (const char* name : {"PATH", "BROWSER", "DEFAULT_BROWSER"})
        m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    // PATH names only the empty temporary folder, so no executable is found by name.
    qputenv("PATH", QFile::encodeName(m_emptyFolder.path()));
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
}

NoFolderOpener::~NoFolderOpener()
{
    for (const auto& [name, value] : std::as_const(m_saved)) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

std::optional<QString> systemTool(const QString& name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

bool haveSystemTools()
{
    return systemTool(QStringLiteral("ffmpeg")) && systemTool(QStringLiteral("ffprobe"));
}

bool toolsRequired()
{
    // Any value other than empty or "0" requires the tools.
    const QByteArray value = qgetenv("TAVRO_TESTS_REQUIRE_TOOLS");
    return !value.isEmpty() && value != "0";
}

bool ffmpeg(const QStringList& arguments, QString* errorText)
{
    const auto tool = systemTool(QStringLiteral("ffmpeg"));
    if (!tool)
        return false;
    QProcess process;
    // Stdin is the null device, so the child cannot block waiting for input.
    process.setStandardInputFile(QProcess::nullDevice());
    // -y overwrites outputs; -loglevel error leaves only errors on stderr, which is what errorText
    // receives.
    process.start(*tool, QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                     QStringLiteral("error"), QStringLiteral("-y")} +
                             arguments);
    process.waitForFinished(-1);
    if (errorText)
        *errorText = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray toolStandardError(const QString& tool, const QStringList& arguments)
{
    const auto path = systemTool(tool);
    if (!path)
        return {};
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(*path, arguments);
    process.waitForFinished(-1);
    // Stderr is returned whatever the exit status; empty when the tool is missing.
    return process.readAllStandardError();
}

QString writeScript(const QString& folder, const QString& name, const QString& body)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("#!/bin/sh\n");
    file.write(body.toUtf8());
    file.write("\n");
    file.close();
    // The owner may read, write and run the script, the group may read and run it, others get
    // nothing.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    return path;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // WriteOnly truncates the file; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QStringList hiddenEntries(const QString& folder)
{
    return entriesIn(folder).filter(QRegularExpression(QStringLiteral("^\\.")));
}

QStringList words(const char* text)
{
    // Runs of spaces produce no empty arguments; only spaces split, not tabs.
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString currentLog()
{
    // Queued messages are written first, so the text includes what was just logged.
    TavroLogger::shared().waitForIdle();
    return TavroLogger::shared().readCurrentLog().value_or(QString());
}

namespace {

QString logFilePath(const QString& fileName)
{
    const auto folder = TavroLogger::shared().logDirectory();
    // An empty path when the logger has no folder.
    return folder ? QDir(folder->toLocalFile()).filePath(fileName + QStringLiteral(".log")) : QString();
}

} // namespace

LogMark::LogMark()
{
    TavroLogger& logger = TavroLogger::shared();
    // The mark is taken after pending writes, so earlier messages are not in since().
    logger.waitForIdle();
    m_fileName = logger.logFileName();
    // A missing file gives size 0, so everything later written to it counts.
    m_size = QFileInfo(logFilePath(m_fileName)).size();
}

QString LogMark::since() const
{
    TavroLogger& logger = TavroLogger::shared();
    logger.waitForIdle();
    const QString current = logger.logFileName();
    QByteArray logged;
    QString fileName = m_fileName;
    qint64 from = m_size;
    // The logger only ever moves on to the next name; the bound keeps a name
    // that never comes from reading files forever.
    for (int files = 0; files < 1000; ++files) {
        QFile file(logFilePath(fileName));
        // A file that cannot be opened or seeked adds nothing, and the chain still moves on to the
        // next name.
        if (file.open(QIODevice::ReadOnly) && file.seek(from))
            logged += file.readAll();
        if (fileName == current)
            break;
        fileName = TavroLogger::nextLogFileName(fileName);
        // The first file is read from the marked size; each later one is read from its start.
        from = 0;
    }
    return QString::fromUtf8(logged);
}

} // namespace TestSupport
