pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.UIKit

// The log viewer sheet: the current log's text under a level filter and a
// search, with reload, export and close. Its state is a TavroLogViewerModel that
// the presenter makes anew for each opening.
TavroSheet {
    id: sheet

    property TavroLoggerModifier modifier
    readonly property TavroLogViewerModel viewer: modifier ? modifier.viewer : null

    signal closeRequested()

    objectName: "tavro_log_sheet"
    presented: modifier ? modifier.isPresented : false
    // At least 800 by 400, growing with the window.
    width: Math.max(800, Math.min(parent ? parent.width - 80 : 0, 1200))
    height: Math.max(400, Math.min(parent ? parent.height - 80 : 0, 900))

    cancelButton: closeButton

    onCloseRequested: if (modifier) modifier.isPresented = false

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 8
            color: sheet.style.faintFill

            // The text in pieces of a few dozen lines: only the pieces in sight
            // are laid out, so a full log opens and filters without a stall.
            ListView {
                id: logList
                objectName: "tavro_log_text"
                // The whole text shown, as one.
                readonly property string text: sheet.viewer ? sheet.viewer.filteredLog : ""
                readonly property int textFormat: TextEdit.PlainText
                // Opened on a line (a row's error): that line in sight, and selected.
                readonly property int focusChunk: sheet.viewer ? sheet.viewer.focusChunk : -1
                function showFocus() {
                    if (focusChunk >= 0 && focusChunk < count)
                        positionViewAtIndex(focusChunk, ListView.Center)
                }
                // Later: the pieces may be handed over after the focus.
                onFocusChunkChanged: Qt.callLater(logList.showFocus)
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: logScrollBar.left
                topMargin: 6
                bottomMargin: 6
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: logScrollBar
                model: sheet.viewer ? sheet.viewer.filteredChunks : []
                // Lines wrap: each piece is as wide as the view.
                delegate: TextArea {
                    id: piece
                    required property string modelData
                    required property int index
                    // The focused line selected in its piece, and nothing in the others.
                    function showFocus() {
                        const viewer = sheet.viewer
                        if (viewer && index === viewer.focusChunk)
                            select(viewer.focusStart, viewer.focusStart + viewer.focusLength)
                        else
                            deselect()
                    }
                    Component.onCompleted: piece.showFocus()
                    width: ListView.view.width
                    topPadding: 0
                    bottomPadding: 0
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.family: "monospace"
                    text: modelData
                    background: null

                    // A new focus alone keeps the pieces: each finds it here.
                    Connections {
                        target: sheet.viewer
                        function onFocusChanged() { piece.showFocus() }
                    }
                }

                // Also another line of the same piece: the user may have scrolled away.
                Connections {
                    target: sheet.viewer
                    function onFocusChanged() { Qt.callLater(logList.showFocus) }
                }
            }
            ScrollBar {
                id: logScrollBar
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                policy: ScrollBar.AlwaysOn
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Label {
                text: qsTr("Log Level")
            }
            ComboBox {
                id: levelPicker
                objectName: "tavro_log_level_picker"
                Layout.preferredWidth: 150
                model: sheet.viewer ? sheet.viewer.levelTitles : []
                currentIndex: sheet.viewer ? sheet.viewer.selectedLevel + 1 : 0
                onActivated: index => sheet.viewer.selectedLevel = index - 1
                // Qt 6.4 hands a changed palette to the popup but not to its items.
                popup.contentItem.palette: levelPicker.palette
            }
            TavroSearchBar {
                objectName: "tavro_log_search_field"
                focus: true
                Layout.fillWidth: true
                placeholder: qsTr("Search log...")
                text: sheet.viewer ? sheet.viewer.searchText : ""
                onSearchEdited: text => sheet.viewer.searchText = text
            }
            ToolButton {
                objectName: "tavro_log_reload_btn"
                readonly property bool loading: sheet.viewer ? sheet.viewer.isLoading : false
                icon.name: loading ? "" : "view-refresh"
                icon.source: loading ? "" : "qrc:/Tavro/UIKit/icons/arrow-clockwise.svg"
                icon.color: palette.buttonText
                onClicked: sheet.viewer.loadLog()

                BusyIndicator {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    running: parent.loading
                    visible: running
                }
            }
            Button {
                objectName: "tavro_log_export_btn"
                text: qsTr("Export")
                onClicked: sheet.viewer.exportLog()
            }
            Button {
                id: closeButton
                objectName: "tavro_log_close_btn"
                text: qsTr("Close")
                onClicked: sheet.closeRequested()
            }
        }
    }

    TavroAlertSheet {
        vm: sheet.viewer ? sheet.viewer.alertVM : null
    }
}
