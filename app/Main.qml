import QtQuick
import QtQuick.Controls
import Tavro.UIKit

ApplicationWindow {
    id: window
    objectName: "gain_window"
    title: Qt.application.displayName
    width: 1000
    height: 560
    minimumWidth: 1000
    minimumHeight: 480
    visible: true

    // Every view and sheet of the window reads it.
    TavroStyle.value: TavroStyleDefaults.application
}
