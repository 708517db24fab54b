/*
 * Builds the single Qt name filter for a type: extensions ["mp3", "wav"] with no description give
 * ["Files (*.mp3 *.wav)"].
 */
#include "TavroFileType.h"

#include <QCoreApplication>

QStringList TavroFileType::nameFilters() const
{
    if (extensions.isEmpty())
        return {};
    QStringList globs;
    for (const QString& extension : extensions)
        globs.append(QStringLiteral("*.") + extension);
    const QString name =
        description.isEmpty() ? QCoreApplication::translate("TavroFileType", "Files") : description;
    return {name + QStringLiteral(" (") + globs.join(u' ') + u')'};
}
