import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.UIKit

// The alert of a TavroAlertVM: title, dimmed message, OK.
TavroSheet {
    id: sheet

    property TavroAlertVM vm

    objectName: "tavro_alert_sheet"
    presented: vm ? vm.isPresented : false

    ColumnLayout {
        spacing: 8

        Label {
            objectName: "tavro_alert_title"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 420
            text: sheet.vm ? sheet.vm.title : ""
            textFormat: Text.PlainText
            font.bold: true
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "tavro_alert_message"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 420
            text: sheet.vm ? sheet.vm.message : ""
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            maximumLineCount: 12
            elide: Text.ElideRight
            opacity: 0.7
        }
        Button {
            objectName: "tavro_alert_ok_btn"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 60
            text: qsTr("OK")
            onClicked: sheet.vm.dismiss()

            TavroFocusFrame {}
        }
    }
}
