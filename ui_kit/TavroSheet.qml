import QtQuick
import QtQuick.Controls

// A modal sheet centred in the window. It opens and closes only through
// `presented`: Escape and clicks outside never close it behind its model's back.
Popup {
    id: sheet

    property bool presented: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 20

    onPresentedChanged: presented ? open() : close()
    Component.onCompleted: if (presented) open()
}
