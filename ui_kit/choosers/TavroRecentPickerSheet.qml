pragma ComponentBehavior: Bound

import QtQuick
import Tavro.UIKit

// The list chooser over the recent files: OK hands back the chosen entries'
// files (access to each started) in the order the chooser gives them, Cancel an
// empty array, before `closeRequested`. Rows follow the list while open.
TavroListSheet {
    id: sheet

    property TavroRecentFiles recentFiles

    signal urlsConfirmed(var urls)

    objectName: "tavro_recent_sheet"
    list: picker.list
    onConfirmed: ids => sheet.urlsConfirmed(picker.urlsFor(ids))

    TavroRecentPicker {
        id: picker
        recentFiles: sheet.recentFiles
    }
}
