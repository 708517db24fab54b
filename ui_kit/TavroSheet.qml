import QtQuick
import QtQuick.Controls
import Tavro.UIKit

// A modal sheet centred in the window. It opens and closes only through
// `presented`: Escape and clicks outside never close it behind its model's back.
// It reads the style of the view that presents it.
Popup {
    id: sheet

    property bool presented: false
    readonly property TavroStyleValue style: TavroStyle.value

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 16
    // Qt 6.4 passes a changed palette (light to dark) to the popup but not on
    // to its content.
    contentItem.palette: sheet.palette

    background: Rectangle {
        color: sheet.palette.window
        // A fifth of the foreground: visible on light and on dark palettes.
        border.color: Qt.rgba(sheet.palette.windowText.r, sheet.palette.windowText.g,
                              sheet.palette.windowText.b, 0.25)
        radius: sheet.style.cornerRadius
    }

    onPresentedChanged: presented ? open() : close()
    Component.onCompleted: if (presented) open()
}
