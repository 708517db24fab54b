import QtQuick
import QtQuick.Controls

// A ring around its parent control while it has keyboard focus (Fusion's own
// one-pixel outline is easy to miss). Declare it inside the control.
Rectangle {
    readonly property Item control: parent

    x: -2
    y: -2
    width: control ? control.width + 4 : 0
    height: control ? control.height + 4 : 0
    radius: 4
    color: "transparent"
    border.width: 2
    border.color: control ? control.palette.highlight : "transparent"
    visible: control ? control.visualFocus === true : false
}
