#include "GainSourceReplacer.h"

#include "TavroError.h"
#include "TavroPartialFileLedger.h"
#include "TavroPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace GainSourceReplacer {
namespace {

int systemRename(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0
                                                                                                    : errno;
}

RenameFunction& renameFunction()
{
    static RenameFunction function = systemRename;
    return function;
}

} // namespace

QString targetPath(const QUrl& source)
{
    const QString path = source.toLocalFile();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

QUrl temporaryOutputURL(const QUrl& source, const QString& extension)
{
    const QFileInfo target(targetPath(source));
    QString name = QFileInfo(source.toLocalFile()).completeBaseName();
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return TavroPaths::fileUrl(TavroPartialFileLedger::scratchPath(target.dir().filePath(name)));
}

void replace(const QUrl& source, const QUrl& output)
{
    const QString outputPath = output.toLocalFile();
    const QFileInfo produced(outputPath);
    if (!produced.isFile() || produced.size() == 0)
        throw TavroError::dataIsEmpty(produced.fileName());
    const QString target = targetPath(source);
    QFile::setPermissions(outputPath, QFile::permissions(target));
    if (const int error = renameFunction()(outputPath, target))
        throw PlatformError(
            QStringLiteral("Could not replace %1: %2")
                .arg(QFileInfo(target).fileName(), QString::fromLocal8Bit(std::strerror(error))),
            QStringLiteral("POSIX"), error);
}

void setRenameFunction(RenameFunction function)
{
    renameFunction() = function ? std::move(function) : RenameFunction(systemRename);
}

} // namespace GainSourceReplacer
