pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Gain
import Tavro.UIKit

// One target of the settings sheet: label, slider, typed value, unit. The slider
// and the field edit the same field of the editor's settings; the editor snaps
// drags and clamps typed values.
RowLayout {
    id: row

    required property GainConfigEditor editor
    // label, field, lower, upper, step, unit and sliderName of the row.
    required property var rowData
    readonly property int field: rowData.field
    readonly property TavroStyleValue style: TavroStyle.value
    readonly property color secondaryColor: style.secondaryText
    // Column widths, the same for every row of the sheet.
    property real labelWidth: 130
    property real fieldWidth: 60
    property real unitWidth: 34

    spacing: 8

    Label {
        Layout.preferredWidth: row.labelWidth
        horizontalAlignment: Text.AlignRight
        text: row.rowData.label
        textFormat: Text.PlainText
        elide: Text.ElideLeft
    }

    Slider {
        id: slider
        objectName: row.rowData.sliderName
        Layout.fillWidth: true
        from: row.rowData.lower
        to: row.rowData.upper
        // Drags are continuous (no snapMode) and snapped by the editor; the step
        // only sets how far an arrow key moves.
        stepSize: row.rowData.step
        value: row.editor.fieldValues[row.field]
        onMoved: row.editor.setSliderValue(row.field, value)

        TavroFocusFrame {}
    }

    TextField {
        id: valueField
        Layout.preferredWidth: row.fieldWidth
        horizontalAlignment: Text.AlignRight
        selectByMouse: true
        onTextEdited: row.editor.setFieldText(row.field, text)
        // Shown again formatted only when not being typed in: assigning `text`
        // while typing would undo the keystroke.
        onActiveFocusChanged: if (!activeFocus) text = row.editor.fieldTexts[row.field]
        Component.onCompleted: text = row.editor.fieldTexts[row.field]

        Connections {
            target: row.editor
            function onValuesChanged() {
                if (!valueField.activeFocus)
                    valueField.text = row.editor.fieldTexts[row.field]
            }
        }
    }

    Label {
        Layout.preferredWidth: row.unitWidth
        text: row.rowData.unit
        textFormat: Text.PlainText
        color: row.secondaryColor
    }
}
