pragma ComponentBehavior: Bound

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
    property Button defaultButton: null
    // Escape presses this button while it is enabled; none: Escape does nothing.
    property Button cancelButton: null
    // What had the focus when the sheet was asked to open, and whether it
    // showed it (it was reached by the keyboard).
    // Any item; a control's visualFocus tells whether the keyboard reached it.
    property var opener: null
    property bool openerShowedFocus: false
    // The top edge where the sheet opened: it hangs from there while its height
    // changes (negative: not open, centred).
    property real openedTop: -1
    readonly property real centredTop: parent ? Math.round((parent.height - height) / 2) : 0

    // Its window's palette: in Qt 6.4 a popup made after the application
    // palette was set starts from the style's own light one, and assigning a
    // whole palette is ignored, so each colour is copied.
    function takeWindowPalette() {
        const from = sheet.parent ? sheet.parent.palette : null;
        if (!from)
            return;
        const roles = ["alternateBase", "base", "brightText", "button", "buttonText", "dark", "highlight",
                       "highlightedText", "light", "link", "linkVisited", "mid", "midlight", "placeholderText",
                       "shadow", "text", "toolTipBase", "toolTipText", "window", "windowText"];
        for (const group of ["active", "inactive", "disabled"])
            for (const role of roles)
                sheet.palette[group][role] = from[group][role];
    }
    function present() {
        takeWindowPalette();
        if (!opened) {
            opener = sheet.parent ? sheet.parent.Window.activeFocusItem : null;
            // Any item can have had the focus; only controls tell how they got it.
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
    x: parent ? Math.round((parent.width - width) / 2) : 0
    // Never below the window's bottom edge, never above its top.
    y: openedTop < 0 ? centredTop : Math.max(0, Math.min(openedTop, (parent ? parent.height : 0) - height))
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 16
    // The sheet's content lives in this scope, so the keyboard stays inside.
    contentItem: FocusScope {
        focus: true
        // Qt 6.4 passes a changed palette (light to dark) to the popup but not on
        // to its content.
        palette: sheet.palette
    }

    background: Rectangle {
        color: sheet.palette.window
        // A quarter of the foreground: visible on light and on dark palettes.
        border.color: sheet.style.frame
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
    // Pinned once laid out at its opening size.
    onOpened: openedTop = centredTop
    onClosed: {
        openedTop = -1;
        giveFocusBack();
    }
    Connections {
        target: sheet.parent
        // A resized window centres the sheet afresh.
        function onHeightChanged() {
            if (sheet.openedTop >= 0)
                sheet.openedTop = sheet.centredTop;
        }
        function onPaletteChanged() {
            sheet.takeWindowPalette();
        }
    }
    Component.onCompleted: if (presented) present()
    // A sheet whose presenter goes while it is open still hands the focus back.
    Component.onDestruction: if (visible) giveFocusBack()
}
