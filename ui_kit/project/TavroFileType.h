#pragma once

#include <QString>
#include <QStringList>

// The type of a document's files, as the open and save panels offer it: a
// description and the file-name extensions (without dot). Without extensions
// any file is offered: the generic type of data.
struct TavroFileType {
    QString description;
    QStringList extensions;

    // Any file.
    static TavroFileType data() { return {}; }

    // ["Vezuda Project (*.vzp)"]; none without extensions. A missing
    // description reads "Files".
    QStringList nameFilters() const;
    // The first extension, or empty.
    QString preferredExtension() const { return extensions.isEmpty() ? QString() : extensions.first(); }

    friend bool operator==(const TavroFileType&, const TavroFileType&) = default;
};
