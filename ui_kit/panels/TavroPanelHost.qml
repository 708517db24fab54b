pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.UIKit

// Asks, for a TavroPanelService, the question before a save replaces a file,
// as a sheet of the window. The file and folder dialogs themselves are
// QFileDialogs (TavroPanelDialogs). Place one in the window.
Item {
    id: host

    property TavroPanelService service
    readonly property TavroPanelRequest request: service ? service.current : null

    onRequestChanged: {
        const r = host.request;
        if (r && r.mode === TavroPanelRequest.ConfirmReplace)
            replaceSheet.request = r;
    }

    TavroSheet {
        id: replaceSheet

        property TavroPanelRequest request

        objectName: "tavro_panel_replace_sheet"
        presented: request !== null && request === host.request
        // Not replacing is the safe answer: Return and Escape both keep the file.
        defaultButton: cancelButton
        cancelButton: cancelButton

        ColumnLayout {
            spacing: 8

            Label {
                objectName: "tavro_panel_replace_title"
                Layout.maximumWidth: 420
                text: replaceSheet.request ? replaceSheet.request.title : ""
                textFormat: Text.PlainText
                font.bold: true
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "tavro_panel_replace_message"
                Layout.maximumWidth: 420
                text: replaceSheet.request ? replaceSheet.request.message : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: palette.placeholderText
            }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Layout.topMargin: 8

                Item { Layout.fillWidth: true }
                Button {
                    id: cancelButton
                    objectName: "tavro_panel_replace_cancel_btn"
                    text: qsTr("Cancel")
                    focus: true
                    onClicked: replaceSheet.request.reject()
                    TavroFocusFrame {}
                }
                Button {
                    objectName: "tavro_panel_replace_btn"
                    text: replaceSheet.request ? replaceSheet.request.acceptLabel : ""
                    onClicked: replaceSheet.request.accept()
                    TavroFocusFrame {}
                }
            }
        }
    }
}
