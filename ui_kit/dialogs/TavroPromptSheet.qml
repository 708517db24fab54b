pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.UIKit

// The question of a TavroPromptVM: title, dimmed text, then Yes (Return), No
// and, while the model allows it, Cancel (Escape). Without Cancel, Escape does
// nothing. An answer counts only while the model is presented, so a second
// click while the sheet closes cannot answer twice.
TavroSheet {
    id: sheet

    property TavroPromptVM vm
    readonly property bool answering: opened && vm !== null && vm.isPresented

    // The raw answers (0 yes, 1 no, 2 cancel): QML cannot name the model's
    // lower-case enum values.
    function answer(rawValue) {
        if (vm && vm.isPresented)
            vm.respond(rawValue);
    }

    objectName: "tavro_prompt_sheet"
    presented: vm ? vm.isPresented : false
    defaultButton: yesButton
    cancelButton: vm !== null && vm.allowCancel ? cancelButton : null

    ColumnLayout {
        spacing: 12

        ColumnLayout {
            spacing: 6
            Layout.maximumWidth: 400

            Label {
                objectName: "tavro_prompt_title"
                Layout.fillWidth: true
                text: sheet.vm ? sheet.vm.title : ""
                textFormat: Text.PlainText
                font.bold: true
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "tavro_prompt_text"
                Layout.fillWidth: true
                text: sheet.vm ? sheet.vm.text : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                opacity: 0.7 // secondary, as the alert's message
            }
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.maximumWidth: 400

            Item { Layout.fillWidth: true }
            Button {
                id: yesButton
                objectName: "tavro_prompt_yes_btn"
                focus: true
                Layout.preferredWidth: Math.max(60, implicitWidth)
                text: qsTr("Yes")
                highlighted: true
                onClicked: sheet.answer(0)
                TavroFocusFrame {}
            }
            Button {
                objectName: "tavro_prompt_no_btn"
                Layout.preferredWidth: Math.max(60, implicitWidth)
                text: qsTr("No")
                onClicked: sheet.answer(1)
                TavroFocusFrame {}
            }
            Button {
                id: cancelButton
                objectName: "tavro_prompt_cancel_btn"
                Layout.preferredWidth: Math.max(60, implicitWidth)
                visible: sheet.vm !== null && sheet.vm.allowCancel
                text: qsTr("Cancel")
                onClicked: sheet.answer(2)
                TavroFocusFrame {}
            }
        }
    }
}
