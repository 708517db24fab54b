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
    width: 1000
    height: 560
    minimumWidth: 1000
    minimumHeight: 480
    visible: true

    onClosing: close => close.accepted = appDelegate.windowShouldClose()

    Connections {
        target: window.appDelegate
        function onCloseApproved() { window.close() }
    }

    menuBar: MenuBar {
        objectName: "app_menu_bar"

        Menu {
            objectName: "app_menu_file"
            title: qsTr("&File")

            Action {
                objectName: "app_menu_quit"
                text: qsTr("&Quit")
                shortcut: StandardKey.Quit
                onTriggered: window.close()
            }
        }
        Menu {
            objectName: "app_menu_help"
            title: qsTr("&Help")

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
                text: qsTr("Show log folder in Finder")
                onTriggered: window.appDelegate.revealLogFolder()
            }
        }
    }

    // The main view takes this place.
    Item {
        objectName: "gain_view_placeholder"
        anchors.fill: parent
    }

    TavroLoggerView {
        modifier: window.appDelegate.logViewer
    }

    TavroSheet {
        id: closeQuestion
        objectName: "app_close_question"
        presented: window.appDelegate.isPresentedCloseQuestion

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
                    objectName: "app_close_keep_btn"
                    text: qsTr("Keep Exporting")
                    onClicked: window.appDelegate.answerCloseQuestion(AppDelegate.KeepExporting)
                }
                Button {
                    id: stopButton
                    objectName: "app_close_stop_btn"
                    text: qsTr("Stop & Close")
                    highlighted: true
                    focus: true
                    onClicked: window.appDelegate.answerCloseQuestion(AppDelegate.StopAndClose)
                }
            }
        }
        // The default button answers Return.
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: closeQuestion.opened
            onActivated: stopButton.clicked()
        }
    }
}
