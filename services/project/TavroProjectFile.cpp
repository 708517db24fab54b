#include "TavroProjectFile.h"

#include "PlatformError.h"
#include "TavroFileWriter.h"
#include "TavroJson.h"
#include "TavroPaths.h"

#include <QFile>

namespace {

QString localPath(const QUrl& url)
{
    if (!url.isLocalFile())
        throw PlatformError(TavroProjectFile::tr("Not a local file: %1").arg(url.toDisplayString()));
    return url.toLocalFile();
}

} // namespace

std::shared_ptr<TavroAnyProject> TavroProjectFile::read(const QUrl& url, const TavroProjectFactory& factory)
{
    QFile file(localPath(url));
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(tr("The file \u201c%1\u201d couldn\u2019t be opened: %2")
                                .arg(TavroPaths::lastPathComponent(url), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(tr("The file \u201c%1\u201d couldn\u2019t be read: %2")
                                .arg(TavroPaths::lastPathComponent(url), file.errorString()));
    return factory.decode(TavroJson::parse(bytes));
}

void TavroProjectFile::write(const QUrl& url, const TavroAnyProject& project)
{
    const QString path = localPath(url);
    // Written beside the old file and moved over it only when complete, so a
    // full disk or a failed write leaves the old project file as it was.
    QString reason;
    if (!TavroFileWriter::writeAll(path, TavroJson::dump(project.toJson()), &reason))
        throw PlatformError(tr("The file \u201c%1\u201d couldn\u2019t be saved: %2")
                                .arg(TavroPaths::lastPathComponent(url), reason));
}
