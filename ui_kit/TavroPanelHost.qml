import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tavro.UIKit

// Shows the panels a TavroPanelService asks for, one at a time, with the
// desktop's file and folder dialogs, and the question before a save replaces
// a file. Place one in the window.
Item {
    id: host

    property TavroPanelService service
    readonly property TavroPanelRequest request: service ? service.current : null

    // Later panels open where the user last was.
    function openAtStartFolder() {
        if (service) {
            fileDialog.currentFolder = service.startFolder;
            folderDialog.currentFolder = service.startFolder;
        }
    }
    onServiceChanged: openAtStartFolder()
    Component.onCompleted: openAtStartFolder()

    onRequestChanged: {
        const r = host.request;
        // A request answered elsewhere (or cancelled as the service goes)
        // takes its dialog with it.
        if (fileDialog.visible && fileDialog.request !== r)
            fileDialog.close();
        if (folderDialog.visible && folderDialog.request !== r)
            folderDialog.close();
        if (!r)
            return;
        if (r.mode === TavroPanelRequest.OpenFolder) {
            if (r.currentFolder.toString() !== "")
                folderDialog.currentFolder = r.currentFolder;
            folderDialog.request = r;
            folderDialog.open();
        } else if (r.mode === TavroPanelRequest.ConfirmReplace) {
            replaceSheet.request = r;
        } else {
            fileDialog.fileMode = r.mode === TavroPanelRequest.OpenFiles ? FileDialog.OpenFiles
                                : r.mode === TavroPanelRequest.SaveFile ? FileDialog.SaveFile
                                : FileDialog.OpenFile;
            if (r.currentFolder.toString() !== "")
                fileDialog.currentFolder = r.currentFolder;
            if (r.selectedFile.toString() !== "")
                fileDialog.selectedFile = r.selectedFile;
            fileDialog.request = r;
            fileDialog.open();
        }
    }

    FileDialog {
        id: fileDialog

        property TavroPanelRequest request

        objectName: "tavro_panel_file_dialog"
        title: request ? request.title : ""
        acceptLabel: request ? request.acceptLabel : ""
        nameFilters: request ? request.nameFilters : []
        // The service asks itself, the same way for every dialog.
        options: FileDialog.DontConfirmOverwrite
        onAccepted: request.accept(fileMode === FileDialog.OpenFiles ? selectedFiles : [selectedFile])
        onRejected: request.reject()
    }

    FolderDialog {
        id: folderDialog

        property TavroPanelRequest request

        objectName: "tavro_panel_folder_dialog"
        title: request ? request.title : ""
        acceptLabel: request ? request.acceptLabel : ""
        onAccepted: request.accept([selectedFolder])
        onRejected: request.reject()
    }

    TavroSheet {
        id: replaceSheet

        property TavroPanelRequest request

        objectName: "tavro_panel_replace_sheet"
        presented: request !== null && request === host.request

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
