#include "TavroImporter.h"

#include "TavroPaths.h"

namespace TavroImporter {

bool canHandleDrop(const QList<QUrl>& urls)
{
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QList<QUrl> dropURLs(const QList<QUrl>& urls)
{
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files.append(TavroPaths::fileUrl(url.toLocalFile()));
    return files;
}

} // namespace TavroImporter
