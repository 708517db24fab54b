#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace Bench {

// Runs ffmpeg quietly to its end, for making sources; true when it succeeded.
inline bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                        QStringLiteral("error"), QStringLiteral("-y")} +
                                                arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

inline QString shellQuote(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}

struct ShellTiming {
    double seconds = -1; // -1: the scripts could not be written
    bool failed = false; // xargs reported a run that failed
};

// Wall time of bare ffmpeg from a shell, `jobs` runs at once (xargs -P). Each run
// is a script in `scripts` with its ffmpeg command lines in turn.
inline ShellTiming runInShell(const QList<QList<QStringList>>& runs, const QString& scripts, int jobs)
{
    QDir().mkpath(scripts);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QStringList scriptPaths;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const QString path = QDir(scripts).filePath(QStringLiteral("%1.sh").arg(i));
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        // Standard error goes to a file, as the application reads it; set -e: pass 2 only after pass 1.
        script.write("set -e\n");
        for (const QStringList& arguments : runs.at(i)) {
            QStringList words{shellQuote(ffmpeg)};
            for (const QString& argument : arguments)
                words << shellQuote(argument);
            script.write(
                (words.join(QLatin1Char(' ')) + QStringLiteral(" </dev/null >/dev/null 2>")).toUtf8() +
                shellQuote(path + QStringLiteral(".err")).toUtf8() + "\n");
        }
        scriptPaths << path;
    }
    const QString list = QDir(scripts).filePath(QStringLiteral("all.list"));
    QFile listFile(list);
    if (!listFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    listFile.write((scriptPaths.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    listFile.close();

    QProcess xargs;
    xargs.setStandardInputFile(list);
    xargs.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer wall;
    wall.start();
    // One path a line, so blanks in the paths stay in them.
    xargs.start(QStringLiteral("xargs"),
                {QStringLiteral("-d"), QStringLiteral("\n"), QStringLiteral("-P"), QString::number(jobs),
                 QStringLiteral("-n"), QStringLiteral("1"), QStringLiteral("sh")});
    xargs.waitForFinished(-1);
    ShellTiming timing;
    timing.seconds = double(wall.nsecsElapsed()) / 1e9;
    timing.failed = xargs.exitCode() != 0;
    return timing;
}

} // namespace Bench
