pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// A search field: reports every edit, and clears with its own button.
TextField {
    id: field

    property string placeholder
    // Sent on every edit by the user, the clear button included.
    signal searchEdited(string text)

    placeholderText: placeholder
    selectByMouse: true
    rightPadding: clearButton.visible ? clearButton.width + 4 : leftPadding
    onTextEdited: searchEdited(text)

    ToolButton {
        id: clearButton
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: height
        height: parent.height - 4
        visible: field.text.length > 0
        focusPolicy: Qt.NoFocus
        icon.source: "qrc:/Tavro/UIKit/icons/xmark.svg"
        icon.color: field.palette.placeholderText
        icon.width: 10
        icon.height: 10
        onClicked: {
            field.clear()
            field.searchEdited("")
        }
    }
}
