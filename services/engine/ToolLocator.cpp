/*
 * Resolves a tool name to an executable path. A set tool directory is joined with the name and
 * returned unchecked. Otherwise each folder from the given list, or from defaultSearchPath, is
 * tried in order, and the first regular, executable file wins as an absolute path.
 */
#include "ToolLocator.h"

#include "TavroError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ToolLocator {

QStringList defaultSearchPath()
{
    QStringList folders;
    // applicationDirPath needs a QCoreApplication; without one, only PATH is searched.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        folders << appDir
                << QDir::cleanPath(appDir + QStringLiteral("/../") + QStringLiteral(TAVRO_LIBEXEC_SUBDIR));
    }
    // Relative or empty PATH entries would resolve against the current folder.
    const QString path = qEnvironmentVariable("PATH");
    for (const QString& entry : path.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(entry))
            folders << entry;
    return folders;
}

QString find(const QString& name, const std::optional<QString>& toolDirectory,
             const std::optional<QStringList>& searchPath)
{
    if (const auto& directory = toolDirectory)
        return QDir(*directory).filePath(name);
    const QStringList folders = searchPath ? *searchPath : defaultSearchPath();
    for (const QString& folder : folders) {
        const QFileInfo candidate(QDir(folder).filePath(name));
        // isFile rules out a folder that carries the tool's name.
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    throw TavroError::toolNotExist(name);
}

} // namespace ToolLocator
