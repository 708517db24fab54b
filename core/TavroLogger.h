#pragma once

#include "SystemLogSink.h"
#include "TavroEnumTable.h"

#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <optional>

// The process-wide logger. Each message goes at once to the system log and, on
// the logger's own serial writer thread, as an entry into the per-launch log file
// "<app data>/log/<launch time>.log", continued in "<launch time> 1.log" and so on
// once a file grows past 2 MiB.
class TavroLogger {
public:
    enum class Level { debug, info, warn, error };

    static constexpr qint64 maxFileSize = 2'097'152;

    // Created on first use with the subsystem "com.yourapp"; the application
    // names itself before that, so the log folder lands under its own data folder.
    static TavroLogger& shared();

    // `baseDirectory` stands in for the application-data folder (tests); by default
    // it is the application's writable data location.
    explicit TavroLogger(const QString& subsystem,
                         std::shared_ptr<SystemLogSink> sink = SystemLogSink::journal(),
                         std::optional<QString> baseDirectory = std::nullopt);
    ~TavroLogger();
    TavroLogger(const TavroLogger&) = delete;
    TavroLogger& operator=(const TavroLogger&) = delete;

    QString subsystem() const { return m_subsystem; }

    void log(const QString& message, Level level);
    void debug(const QString& message) { log(message, Level::debug); }
    void info(const QString& message) { log(message, Level::info); }
    void warn(const QString& message) { log(message, Level::warn); }
    void error(const QString& message) { log(message, Level::error); }

    // The log folder, created when missing; absent without a data folder.
    std::optional<QUrl> logDirectory() const;
    std::optional<QUrl> currentLogFileURL() const;
    // The whole current file as UTF-8 text; absent when missing or unreadable.
    std::optional<QString> readCurrentLog() const;
    void deleteCurrentLog() const;

    QString logFileName() const;
    // Blocks until every entry logged so far has been written.
    void waitForIdle();

    static QString rawValue(Level level);
    static std::optional<Level> levelFromRawValue(const QString& text);
    static SystemLogSink::Type systemLogType(Level level);
    // One entry: "[D] [LEVEL] first line", continuation lines indented under the marker.
    static QString formatEntry(const QString& date, Level level, const QString& message);
    // "T" -> "T 1", "T 1" -> "T 2", "T x" -> "T 1".
    static QString nextLogFileName(const QString& name);

private:
    struct State;

    static void writeEntry(State& state, const QByteArray& entry);

    QString m_subsystem;
    std::shared_ptr<SystemLogSink> m_sink;
    std::shared_ptr<State> m_state;
    QThreadPool m_queue;
};

// "DEBUG", "INFO", "WARN", "ERROR": how a level is written in the log.
inline constexpr auto tavroLoggerLevelTable =
    makeEnumTable<TavroLogger::Level>("Level", {
                                                   {TavroLogger::Level::debug, u"DEBUG"},
                                                   {TavroLogger::Level::info, u"INFO"},
                                                   {TavroLogger::Level::warn, u"WARN"},
                                                   {TavroLogger::Level::error, u"ERROR"},
                                               });
constexpr const auto& tavroEnumTable(TavroLogger::Level)
{
    return tavroLoggerLevelTable;
}

inline size_t qHash(TavroLogger::Level level, size_t seed = 0) noexcept
{
    return tavroLoggerLevelTable.hash(level, seed);
}
