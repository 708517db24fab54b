pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tavro.UIKit

// A fixed 200 by 37 button in the style's button colours and corner radius.
Item {
    id: root

    property string title
    readonly property TavroStyleValue style: TavroStyle.value

    signal action

    objectName: "tavro_rounded_btn"
    width: 200
    height: 37
    implicitWidth: 200
    implicitHeight: 37

    Rectangle {
        objectName: "tavro_rounded_btn_background"
        anchors.fill: parent
        radius: root.style.cornerRadius
        color: root.style.buttonBg
    }

    Button {
        id: button

        objectName: "tavro_rounded_btn_button"
        anchors.fill: parent
        flat: true
        padding: 0
        background: Item {}
        contentItem: Text {
            objectName: "tavro_rounded_btn_label"
            text: root.title
            textFormat: Text.PlainText
            color: root.style.buttonFg
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Accessible.name: root.title
        onClicked: root.action()

        TavroFocusFrame {}
    }
}
