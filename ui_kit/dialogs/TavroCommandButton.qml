pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tavro.UIKit

// A button for a TavroCommandVM: its title, its action, its shortcut. The
// shortcut is off whenever the button is, so a disabled command cannot run
// from the keyboard either.
Button {
    id: control

    property TavroCommandVM vm

    objectName: vm ? "tavro_cmd_" + vm.id : ""
    horizontalPadding: 8
    enabled: vm !== null && !vm.isDisabled
    Accessible.name: vm ? vm.displayName : ""

    // The title comes from data: shown as written ("&" is no mnemonic here).
    contentItem: Label {
        text: control.vm ? control.vm.displayName : ""
        textFormat: Text.PlainText
        font: control.font
        color: control.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    onClicked: vm.perform()

    Shortcut {
        objectName: control.objectName + "_shortcut"
        sequence: control.vm ? control.vm.shortcut : ""
        enabled: control.enabled && control.vm.shortcut !== ""
        onActivated: control.vm.perform()
    }

    TavroFocusFrame {}
}
