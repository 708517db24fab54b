#pragma once

#include "TavroListModel.h"
#include "TavroListObject.h"
#include "kept/TavroRecentFiles.h"

#include <QtQml/qqml.h>

// Types of the lower layers that the kit's views name.

// The models' base, which Qt 6.4's own type files leave out: without it the
// list model is not a type qmllint can resolve.
struct TavroAbstractItemModelForeign {
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};

struct TavroListModelForeign {
    Q_GADGET
    QML_FOREIGN(TavroListModel)
    QML_NAMED_ELEMENT(TavroListModel)
};

struct TavroListObjectForeign {
    Q_GADGET
    QML_FOREIGN(TavroListObject)
    QML_NAMED_ELEMENT(TavroListObject)
    QML_UNCREATABLE("A list is made by its owner")
};

struct TavroRecentFilesForeign {
    Q_GADGET
    QML_FOREIGN(TavroRecentFiles)
    QML_NAMED_ELEMENT(TavroRecentFiles)
    QML_UNCREATABLE("The recent files are made by their owner")
};
