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

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // Lines wrap: the text is as wide as the view.
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            background: Rectangle {
                radius: 8
                color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
            }

            TextArea {
                objectName: "tavro_log_text"
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.family: "monospace"
                text: sheet.viewer ? sheet.viewer.filteredLog : ""
                background: null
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
