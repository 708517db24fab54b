pragma ComponentBehavior: Bound

import QtQuick
import Tavro.UIKit

// A ring around a control while it has keyboard focus (Fusion's own one-pixel
// outline is easy to miss). Declare it inside the control, or inside an item
// that covers the control exactly (its background) and name the control.
Rectangle {
    // Any item; a control's visualFocus tells whether the keyboard reached it.
    property var control: parent
    // Drawn around the control; inside it for controls that reach the edge of
    // their sheet (lists).
    property bool inside: false
    readonly property real offset: inside ? 1 : -2

    x: offset
    y: offset
    width: parent ? parent.width - 2 * offset : 0
    height: parent ? parent.height - 2 * offset : 0
    radius: 4
    color: "transparent"
    border.width: 2
    // The highlight, made readable at 3:1 on what the ring is drawn on (a deep
    // highlight on a dark window would hardly show).
    border.color: control && control.palette
                  ? TavroStyle.value.readableOn(control.palette.highlight,
                                                inside ? control.palette.base : control.palette.window, 3)
                  : "transparent"
    visible: control ? control.visualFocus === true : false
}
