pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Gain
import Tavro.UIKit

// The settings sheet: method, its targets, the preset menu with save and
// remove, and Cancel / Apply to All / OK. Everything it edits lives in `editor`,
// made afresh by the presenter each time the sheet opens.
TavroSheet {
    id: sheet

    property GainConfigEditor editor
    readonly property color secondaryColor: sheet.style.secondaryText
    readonly property real captionSize: Qt.application.font.pointSize * 0.9
    // The slider rows' columns, measured once over every method's rows, so the
    // sheet keeps its width when the method changes.
    readonly property real labelWidth: Math.max(130, widest("label") + 2)
    readonly property real unitWidth: Math.max(34, widest("unit") + 2)
    readonly property real fieldWidth: Math.max(60, rowMetrics.advanceWidth("-70.0") + 16)

    // The widest text of that key over every method's rows.
    function widest(key: string): real {
        let width = 0;
        const rows = sheet.editor ? sheet.editor.allRows : [];
        for (const row of rows)
            width = Math.max(width, rowMetrics.advanceWidth(row[key]));
        return Math.ceil(width);
    }

    objectName: "gainConfigView"
    presented: editor ? editor.isPresented : false
    // 440 points, or wider where the font needs it (room for a slider of 150).
    width: Math.max(440, 2 * padding + labelWidth + fieldWidth + unitWidth + 150 + 3 * 8)
    padding: 20

    // The font the sheet's texts are drawn in.
    FontMetrics {
        id: rowMetrics
        font: cancelButton.font
    }
    defaultButton: okButton
    cancelButton: cancelButton

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        implicitHeight: 1
        color: sheet.style.separator
    }

    ColumnLayout {
        id: content
        width: sheet.availableWidth
        spacing: 0

        // The method picker: one segment per method, its help text as tooltip.
        RowLayout {
            id: methodPicker
            objectName: "gain_config_method_picker"
            Layout.fillWidth: true
            spacing: 0

            ButtonGroup { id: methodGroup }

            Repeater {
                model: sheet.editor ? sheet.editor.methodTitles : []
                delegate: Button {
                    required property int index
                    required property string modelData
                    objectName: "gainMethodSegment" + index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: modelData
                    checkable: true
                    checked: sheet.editor ? sheet.editor.typeIndex === index : false
                    // The chosen method in the accent colour, in light and dark palettes alike.
                    palette.button: checked ? sheet.palette.highlight : sheet.palette.button
                    palette.buttonText: checked ? sheet.palette.highlightedText : sheet.palette.buttonText
                    ButtonGroup.group: methodGroup
                    ToolTip.text: sheet.editor ? sheet.editor.methodDetails[index] : ""
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    onClicked: sheet.editor.typeIndex = index

                    TavroFocusFrame {}
                }
            }
        }

        Divider {}

        // The slider section: the method's help text, then its rows.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            Label {
                objectName: "gainConfigDetail"
                Layout.fillWidth: true
                Layout.bottomMargin: 2
                text: sheet.editor ? sheet.editor.detail : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: sheet.captionSize
                color: sheet.secondaryColor
            }

            Repeater {
                model: sheet.editor ? sheet.editor.rows : []
                delegate: GainConfigSliderRow {
                    required property var modelData
                    Layout.fillWidth: true
                    editor: sheet.editor
                    rowData: modelData
                    labelWidth: sheet.labelWidth
                    fieldWidth: sheet.fieldWidth
                    unitWidth: sheet.unitWidth
                }
            }
        }

        Divider {}

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Label {
                text: qsTr("Preset")
                font.pointSize: sheet.captionSize
                color: sheet.secondaryColor
            }

            ComboBox {
                id: presetPicker
                objectName: "gain_config_preset_picker"
                Layout.fillWidth: true
                model: sheet.editor ? sheet.editor.presetNames : []
                currentIndex: sheet.editor ? sheet.editor.selectedPresetIndex : -1
                // Preset names are the user's text: never rich text.
                delegate: MenuItem {
                    id: presetEntry
                    required property int index
                    required property string modelData
                    width: ListView.view ? ListView.view.width : implicitWidth
                    text: modelData
                    highlighted: presetPicker.highlightedIndex === index
                    contentItem: Label {
                        text: presetEntry.text
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: presetEntry.highlighted ? presetEntry.palette.highlightedText
                                                       : presetEntry.palette.text
                    }
                }
                contentItem: Label {
                    leftPadding: 6
                    rightPadding: presetPicker.indicator.width + 4
                    text: presetPicker.displayText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
                onActivated: index => sheet.editor.selectedPresetName = sheet.editor.presetNames[index]

                TavroFocusFrame {}
            }

            ToolButton {
                objectName: "gain_config_save_preset_btn"
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                padding: 4
                icon.name: "list-add"
                icon.source: "icons/plus.svg"
                icon.width: 16
                icon.height: 16
                // The symbol in the sheet's text colour: a theme's own icon or
                // the kit's black one would vanish on a dark sheet.
                icon.color: palette.windowText
                ToolTip.text: qsTr("Save as new preset")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                onClicked: sheet.editor.isPresentedSave = true

                TavroFocusFrame {}
            }

            // A disabled button gets no hover; the tooltip comes from around it.
            Item {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                ToolTip.text: sheet.editor ? sheet.editor.deleteTooltip : ""
                ToolTip.visible: deleteHover.hovered
                ToolTip.delay: 600

                HoverHandler { id: deleteHover }

                ToolButton {
                    objectName: "gain_config_delete_preset_btn"
                    anchors.fill: parent
                    padding: 4
                    enabled: sheet.editor ? sheet.editor.canDelete : false
                    // Disabled, still seen (3:1) on light and dark sheets.
                    opacity: enabled ? 1 : 0.7
                    icon.name: "list-remove"
                    icon.source: "icons/minus.svg"
                    icon.width: 16
                    icon.height: 16
                    // The active colour, dimmed by the opacity alone: the disabled
                    // colour dimmed again could not be seen.
                    icon.color: sheet.palette.active.windowText
                    onClicked: sheet.editor.deletePreset()

                    TavroFocusFrame {}
                }
            }
        }

        Divider {}

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Button {
                id: cancelButton
                objectName: "gain_config_cancel_btn"
                text: qsTr("Cancel")
                onClicked: sheet.editor.cancel()

                TavroFocusFrame {}
            }
            Item { Layout.fillWidth: true }
            // Only for a row's settings. Made with the sheet and hidden for the
            // window's (a Loader cannot make a component of this file in Qt 6.4);
            // hidden, it carries no identifier.
            Button {
                readonly property bool shown: sheet.editor ? sheet.editor.hasApplyToAll : false
                objectName: shown ? "gain_config_apply_all_btn" : ""
                visible: shown
                text: qsTr("Apply to All")
                onClicked: sheet.editor.applyToAll()

                TavroFocusFrame {}
            }
            Button {
                id: okButton
                objectName: "gain_config_ok_btn"
                focus: true
                Layout.minimumWidth: 72
                text: qsTr("OK")
                highlighted: true
                onClicked: sheet.editor.ok()

                TavroFocusFrame {}
            }
        }
    }

    // Save-preset sheet.
    TavroSheet {
        id: saveSheet

        presented: sheet.editor ? sheet.editor.isPresentedSave : false
        width: 300
        defaultButton: saveButton
        cancelButton: cancelSaveButton

        onOpened: {
            nameField.text = sheet.editor.newPresetName
            nameField.forceActiveFocus()
        }

        ColumnLayout {
            width: saveSheet.availableWidth
            spacing: 16

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Save Preset")
                font.bold: true
                font.pointSize: Qt.application.font.pointSize * 1.1
            }
            TextField {
                id: nameField
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 250
                placeholderText: qsTr("Preset name")
                selectByMouse: true
                onTextEdited: sheet.editor.newPresetName = text
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Button {
                    id: cancelSaveButton
                    text: qsTr("Cancel")
                    onClicked: sheet.editor.isPresentedSave = false

                    TavroFocusFrame {}
                }
                Button {
                    id: saveButton
                    text: qsTr("Save")
                    enabled: sheet.editor ? sheet.editor.canSave : false
                    onClicked: sheet.editor.savePreset()

                    TavroFocusFrame {}
                }
            }
        }
    }
}
