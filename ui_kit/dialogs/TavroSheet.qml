import QtQuick
import QtQuick.Controls
import Tavro.UIKit

// A modal sheet centred in the window. It opens and closes only through
// `presented`: Escape and clicks outside never close it behind its model's back.
// It reads the style of the view that presents it. It takes the keyboard focus
// when it opens and gives it back to the control that had it when it closes.
Popup {
    id: sheet

    property bool presented: false
    readonly property TavroStyleValue style: TavroStyle.value
    // Return presses this button while it is enabled; none: Return does nothing.
    property Item defaultButton: null
    // Escape presses this button while it is enabled; none: Escape does nothing.
    property Item cancelButton: null
    // What had the focus when the sheet was asked to open, and whether it
    // showed it (it was reached by the keyboard).
    property Item opener: null
    property bool openerShowedFocus: false

    function present() {
        if (!opened) {
            opener = sheet.parent ? sheet.parent.Window.activeFocusItem : null;
            openerShowedFocus = opener !== null && opener.visualFocus === true;
        }
        open();
    }
    function giveFocusBack() {
        const item = opener;
        opener = null;
        // A control reached by the keyboard shows its focus again.
        if (item && item.visible && item.enabled)
            item.forceActiveFocus(openerShowedFocus ? Qt.TabFocusReason : Qt.PopupFocusReason);
        Qt.callLater(focusWindowIfLost);
    }
    // When a menu opened the sheet, the focus was nowhere in particular: unless
    // another sheet took it, the window's first control takes it, so keys land.
    function focusWindowIfLost() {
        const window = sheet.parent ? sheet.parent.Window : null;
        if (!window || !window.contentItem)
            return;
        const focused = window.activeFocusItem;
        // The window itself, or the content of an application window, is nowhere.
        if (focused && focused.visible && focused.parent && focused.parent.parent)
            return;
        const next = window.contentItem.nextItemInFocusChain(true);
        if (next)
            next.forceActiveFocus(Qt.OtherFocusReason);
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 16
    // The sheet's content lives in this scope, so the keyboard stays inside.
    contentItem: FocusScope {
        id: keyScope

        focus: true
        // Qt 6.4 passes a changed palette (light to dark) to the popup but not on
        // to its content.
        palette: sheet.palette
    }

    background: Rectangle {
        color: sheet.palette.window
        // A fifth of the foreground: visible on light and on dark palettes.
        border.color: Qt.rgba(sheet.palette.windowText.r, sheet.palette.windowText.g,
                              sheet.palette.windowText.b, 0.25)
        radius: sheet.style.cornerRadius
    }

    // Shortcuts of the topmost sheet only: a sheet above takes the keys for itself.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened && sheet.defaultButton !== null && sheet.defaultButton.enabled
                 && sheet.defaultButton.visible
        onActivated: sheet.defaultButton.clicked()
    }
    Shortcut {
        sequence: "Escape"
        enabled: sheet.opened && sheet.cancelButton !== null && sheet.cancelButton.enabled
                 && sheet.cancelButton.visible
        onActivated: sheet.cancelButton.clicked()
    }

    onPresentedChanged: presented ? present() : close()
    onClosed: giveFocusBack()
    Component.onCompleted: if (presented) present()
    // A sheet whose presenter goes while it is open still hands the focus back.
    Component.onDestruction: if (visible) giveFocusBack()
}
