pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.UIKit
import Gain

// The one window: the main view, the menus, the log viewer and the question
// asked before closing while exports run. Its models come from the application.
ApplicationWindow {
    id: window

    required property GainViewModel gainVM
    required property AppDelegate appDelegate

    objectName: "gain_window"
    title: Qt.application.displayName
    // Wider where a larger font needs it.
    width: Math.max(minimumWidth, Math.ceil(mainView.implicitWidth))
    height: 560
    minimumWidth: 1000
    minimumHeight: 480
    visible: true
    TavroStyle.value: TavroStyleDefaults.application

    onClosing: close => {
        close.accepted = appDelegate.windowShouldClose()
        if (close.accepted)
            appDelegate.windowWillClose()
    }

    // As wide as its widest entry: Qt 6.4's menu keeps a fixed width and elides.
    function menuWidth(menu) {
        let widest = 0;
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i);
            if (item)
                widest = Math.max(widest, item.implicitWidth);
        }
        return Math.max(menu.implicitWidth, widest + menu.leftPadding + menu.rightPadding);
    }

    // A menu item that shows its action's keyboard shortcut at its right.
    component ShortcutMenuItem: MenuItem {
        id: menuItem

        readonly property string shortcutText: action && action.shortcut ? String(action.shortcut) : ""

        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                implicitContentWidth + leftPadding + rightPadding
                                + (shortcutText ? shortcutLabel.implicitWidth + 32 : 0))

        Label {
            id: shortcutLabel
            anchors.right: parent.right
            anchors.rightMargin: menuItem.rightPadding
            anchors.verticalCenter: parent.verticalCenter
            text: menuItem.shortcutText
            color: menuItem.highlighted ? menuItem.palette.highlightedText : menuItem.palette.windowText
            opacity: 0.7
        }
    }

    // Escape closes a menu of the bar and lets go of its title. Qt 6.4 leaves
    // the title highlighted, and the bar opening menus on hover, when the
    // pointer still rests on the title; triggering the title again ends that.
    function letGoOfMenu(menu) {
        for (let i = 0; i < menuBar.count; ++i) {
            const title = menuBar.itemAt(i);
            if (title.menu !== menu)
                continue;
            if (title.highlighted)
                title.triggered();
            title.highlighted = false;
        }
        menu.dismiss();
        mainView.forceActiveFocus();
    }

    Shortcut {
        sequence: "Escape"
        enabled: fileMenu.opened || helpMenu.opened
        onActivated: window.letGoOfMenu(fileMenu.opened ? fileMenu : helpMenu)
    }

    Connections {
        target: window.appDelegate
        function onCloseApproved() { window.close() }
    }

    menuBar: MenuBar {
        objectName: "app_menu_bar"

        Menu {
            id: fileMenu
            objectName: "app_menu_file"
            title: qsTr("&File")
            // Escape is the window's, above.
            closePolicy: Popup.CloseOnPressOutside
            delegate: ShortcutMenuItem {}
            width: window.menuWidth(fileMenu)
            // Qt 6.4 hands a changed palette (light to dark) to the menu but not to its items.
            contentItem.palette: fileMenu.palette

            Action {
                objectName: "app_menu_quit"
                text: qsTr("Quit")
                shortcut: "Ctrl+Q"
                onTriggered: window.close()
            }
        }
        Menu {
            id: helpMenu
            objectName: "app_menu_help"
            title: qsTr("&Help")
            closePolicy: Popup.CloseOnPressOutside
            delegate: ShortcutMenuItem {}
            width: window.menuWidth(helpMenu)
            contentItem.palette: helpMenu.palette

            Action {
                objectName: "app_menu_user_guide"
                text: qsTr("Loudrix User Guide")
                onTriggered: window.appDelegate.openUserGuide()
            }
            MenuSeparator {}
            Action {
                objectName: "app_menu_show_log"
                text: qsTr("Show Log...")
                shortcut: "Ctrl+L"
                onTriggered: window.gainVM.isPresentedLog = true
            }
            Action {
                objectName: "app_menu_show_log_folder"
                text: qsTr("Show Log Folder in File Manager")
                onTriggered: window.appDelegate.revealLogFolder()
            }
        }
    }

    GainView {
        id: mainView
        anchors.fill: parent
        focus: true
        gainVM: window.gainVM
        panelService: window.appDelegate.panelService
    }

    TavroLoggerView {
        modifier: window.appDelegate.logViewer
    }

    TavroPanelHost {
        service: window.appDelegate.panelService
    }

    TavroSheet {
        id: closeQuestion
        objectName: "app_close_question"
        presented: window.appDelegate.isPresentedCloseQuestion
        // Escape keeps the exports running: the safe answer.
        defaultButton: stopButton
        cancelButton: keepButton

        ColumnLayout {
            spacing: 12

            RowLayout {
                spacing: 16
                Image {
                    Layout.alignment: Qt.AlignTop
                    source: "qrc:/Gain/icons/exclamationmark-triangle.svg"
                    sourceSize.width: 48
                    sourceSize.height: 48
                }
                ColumnLayout {
                    spacing: 6
                    Label {
                        objectName: "app_close_question_title"
                        text: qsTr("Export tasks are still running")
                        font.bold: true
                    }
                    Label {
                        Layout.maximumWidth: 360
                        text: qsTr("Closing the window will stop all ongoing exports. Do you want to proceed?")
                        wrapMode: Text.Wrap
                    }
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                Button {
                    id: keepButton
                    objectName: "app_close_keep_btn"
                    text: qsTr("Keep Exporting")
                    onClicked: window.appDelegate.answerCloseQuestion(AppDelegate.KeepExporting)
                }
                Button {
                    id: stopButton
                    objectName: "app_close_stop_btn"
                    // A single "&" would mark a mnemonic and vanish.
                    text: qsTr("Stop & Close").replace("&", "&&")
                    highlighted: true
                    focus: true
                    onClicked: window.appDelegate.answerCloseQuestion(AppDelegate.StopAndClose)
                }
            }
        }
    }
}
