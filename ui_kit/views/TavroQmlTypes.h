#pragma once

#include "TavroListModel.h"
#include "TavroListObject.h"
#include "TavroRecentFiles.h"

#include <QtQml/qqml.h>

// Types of the lower layers that the kit's views name.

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
