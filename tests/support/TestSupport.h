#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QTest>

#include <clocale>
#include <optional>
#include <utility>

// Skips a test that needs a tool this machine lacks, or fails it when the run
// requires its tools (TestSupport::toolsRequired()).
#define TAVRO_SKIP_WITHOUT_TOOL(message)                                                                     \
    do {                                                                                                     \
        if (TestSupport::toolsRequired())                                                                    \
            QFAIL(message " (this run requires it: TAVRO_TESTS_REQUIRE_TOOLS)");                             \
        QSKIP(message);                                                                                      \
    } while (false)

// Switches the C library's locale `category` to German, whose numbers have a
// decimal comma. Where that locale is missing it skips the test, or fails it
// when the run requires its tools (scripts/test makes the locale as root).
#define TAVRO_USE_GERMAN_LOCALE(category)                                                                    \
    do {                                                                                                     \
        if (!std::setlocale(category, "de_DE.UTF-8"))                                                        \
            TAVRO_SKIP_WITHOUT_TOOL("no de_DE.UTF-8 locale on this machine");                                \
    } while (false)

namespace TestSupport {

// Captures what the process writes to its standard output (fd 1) while alive.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything written so far, as UTF-8 text.
    QString text();
    QStringList lines();

private:
    int m_savedFd = -1;
    int m_fileFd = -1;
};

// For as long as it lives, no program that opens a folder can be found: PATH
// names an empty folder, and BROWSER and DEFAULT_BROWSER are unset. All three
// are as they were once it goes.
class NoFolderOpener {
public:
    NoFolderOpener();
    ~NoFolderOpener();
    NoFolderOpener(const NoFolderOpener&) = delete;
    NoFolderOpener& operator=(const NoFolderOpener&) = delete;

    // Whether the empty folder was made.
    bool isValid() const { return m_emptyFolder.isValid(); }

private:
    QTemporaryDir m_emptyFolder;
    // Each variable with its value, none where it was unset.
    QList<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

// The absolute path of the system's ffmpeg or ffprobe, if any.
std::optional<QString> systemTool(const QString& name);
// Both ffmpeg and ffprobe are installed.
bool haveSystemTools();

// Whether this run must not pass without the tools its tests need: set by
// scripts/test (TAVRO_TESTS_REQUIRE_TOOLS=1), so a machine without ffmpeg
// cannot report a pass while half the suite was skipped.
bool toolsRequired();

// Runs ffmpeg with "-hide_banner -loglevel error -y" + arguments; true on success.
// Fixtures are made this way at test time (lavfi sources), never committed.
bool ffmpeg(const QStringList& arguments, QString* errorText = nullptr);

// Runs a tool and returns its standard error (ffmpeg prints filter results there).
QByteArray toolStandardError(const QString& tool, const QStringList& arguments);

// Writes an executable shell script (a fake tool) and returns its path.
QString writeScript(const QString& folder, const QString& name, const QString& body);

// Creates or truncates the file and writes all of `bytes`; false when it cannot.
bool writeFile(const QString& path, const QByteArray& bytes);
// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);

// The names in `folder`, sorted by name, hidden and system entries too
// ("." and ".." left out).
QStringList entriesIn(const QString& folder);
// Those of entriesIn() that start with a dot.
QStringList hiddenEntries(const QString& folder);

// Arguments written as one text, split at blanks.
QStringList words(const char* text);

// The shared logger's current file once every queued message is written.
QString currentLog();

// Where the shared logger's file ended when it was made: since() gives what was
// logged after that, read on into the files the logger went on to as each grew
// past its limit.
class LogMark {
public:
    LogMark();
    QString since() const;

private:
    QString m_fileName; // the logger's file then, without ".log"
    qint64 m_size = 0;
};

} // namespace TestSupport
