pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
// IconImage: an SVG symbol tinted by its `color`, as the controls tint their icons; Qt 6.4 has no public type for it.
import QtQuick.Controls.impl
import QtQuick.Layouts
import Gain
import Tavro.UIKit

// One entry of the file list: artwork, the source (title, type, levels), an
// arrow, the output (title, settings, settings button), the export state and the
// close button. Everything is read from and done through the row's view model.
Item {
    id: row

    required property GainItemVM rowVM
    // The window's view model: Apply to All of the row's sheet, and the log viewer.
    required property GainViewModel gainVM
    property bool isSelected: false
    // Whether the row's buttons are stops of the Tab chain and take focus when clicked.
    property bool buttonsTakeFocus: true
    readonly property int buttonFocusPolicy: buttonsTakeFocus ? Qt.StrongFocus : Qt.NoFocus

    readonly property TavroStyleValue style: TavroStyle.value
    // The marks keep 3:1 on the row's background, the texts 4.5:1, selected or not.
    readonly property color stateColor: style.markOnRow(isSelected)
    readonly property color successColor: style.outcomeOnRow(style.success, isSelected)
    readonly property color failureColor: style.outcomeOnRow(style.failure, isSelected)
    readonly property color primaryColor: isSelected ? style.selectedText : style.text
    readonly property color secondaryColor: isSelected ? style.selectedSecondaryText : style.secondaryText
    readonly property int taskState: rowVM ? rowVM.state : GainItemVM.Missing
    readonly property bool exists: taskState !== GainItemVM.Missing
    // How far a disabled button fades: it must look disabled, not just ignore clicks.
    readonly property real disabledOpacity: 0.35

    implicitWidth: layout.implicitWidth + 16
    implicitHeight: layout.implicitHeight + 16

    // The columns' widths at the font the row's texts are drawn in.
    GainRowMetrics {
        id: columns
        font: sourceTitle.font
    }

    // A small symbol before a text. As wide as its text when there is room,
    // elided when there is not, with the whole text as tooltip.
    component SymbolLabel: RowLayout {
        id: symbolLabel
        property alias symbol: symbolImage.source
        property alias text: symbolText.text
        property color color
        spacing: 3
        Layout.fillWidth: true
        Layout.minimumWidth: 24
        Layout.maximumWidth: implicitWidth
        IconImage {
            id: symbolImage
            Layout.preferredWidth: 12
            Layout.preferredHeight: 12
            sourceSize.width: 12
            sourceSize.height: 12
            color: symbolLabel.color
        }
        ElidedLabel {
            id: symbolText
            Layout.fillWidth: true
            color: symbolLabel.color
        }
    }

    // One line of plain text, elided at its end when narrowed; the tooltip
    // then gives the whole text.
    component ElidedLabel: Label {
        id: elided
        textFormat: Text.PlainText
        elide: Text.ElideRight
        ToolTip.text: text
        ToolTip.visible: truncated && elidedHover.hovered
        ToolTip.delay: 600
        HoverHandler { id: elidedHover }
    }

    // A state symbol of 27 points that acts as a button.
    component StateButton: ToolButton {
        property int buttonFocusPolicy: Qt.StrongFocus
        focusPolicy: buttonFocusPolicy
        implicitWidth: 31
        implicitHeight: 31
        padding: 2
        icon.width: 27
        icon.height: 27
        ToolTip.visible: hovered && ToolTip.text.length > 0
        ToolTip.delay: 600
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 8
        spacing: 10

        // Artwork: the cover, else a note symbol.
        Item {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            Layout.alignment: Qt.AlignVCenter

            GainCoverProvider {}
            Image {
                id: cover
                objectName: "gainRowArtwork"
                anchors.fill: parent
                source: row.rowVM ? row.rowVM.coverSource : ""
                sourceSize.width: 96
                sourceSize.height: 96
                fillMode: Image.PreserveAspectFit
                smooth: true
                // Decoded off the main thread: scrolling never waits for a cover.
                asynchronous: true
            }
            IconImage {
                anchors.centerIn: parent
                width: 36
                height: 36
                sourceSize.width: 36
                sourceSize.height: 36
                // Not while a cover loads, so a reused row does not flash the note.
                visible: cover.status === Image.Null || cover.status === Image.Error
                source: "icons/music-note.svg"
                color: row.secondaryColor
            }
        }

        // Source column: grows with the window for longer titles.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: columns.sourceWidth
            Layout.maximumWidth: columns.sourceWidth * 1.5
            Layout.minimumWidth: columns.metrics.averageCharacterWidth * 10
            spacing: 10

            ElidedLabel {
                id: sourceTitle
                objectName: "gainRowSourceTitle"
                Layout.fillWidth: true
                color: row.primaryColor
                text: row.rowVM ? row.rowVM.title : ""
            }
            RowLayout {
                id: sourceDetails
                Layout.fillWidth: true
                visible: row.exists
                spacing: 10
                SymbolLabel {
                    objectName: "gainRowExtension"
                    symbol: "icons/doc.svg"
                    color: row.secondaryColor
                    text: row.rowVM ? row.rowVM.fileExtension.toUpperCase() : ""
                }
                SymbolLabel {
                    objectName: "gainRowRms"
                    symbol: "icons/speaker-wave-1.svg"
                    color: row.secondaryColor
                    text: row.rowVM ? row.rowVM.rmsText : ""
                }
                SymbolLabel {
                    objectName: "gainRowPeak"
                    symbol: "icons/speaker-wave-1.svg"
                    color: row.secondaryColor
                    text: row.rowVM ? row.rowVM.peakText : ""
                }
                Item { Layout.fillWidth: true }
            }
        }

        // The arrow from source to output.
        Item {
            Layout.preferredWidth: 60
            Layout.preferredHeight: 50
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            IconImage {
                anchors.centerIn: parent
                width: 22
                height: 22
                sourceSize.width: 22
                sourceSize.height: 22
                source: "icons/arrow-right.svg"
                // Half as strong as the secondary colour, yet an icon at 3:1.
                color: row.style.readableOn(row.style.withOpacity(row.secondaryColor, 0.5),
                                            row.isSelected ? row.style.selection : row.style.rowBackground, 3)
            }
        }

        // Output column: the name the output gets and the entry's settings.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: columns.outputWidth
            Layout.maximumWidth: columns.outputWidth * 1.5
            Layout.minimumWidth: columns.metrics.averageCharacterWidth * 10
            // As the source column, so titles and details line up across the row.
            spacing: 10

            ElidedLabel {
                id: outputTitle
                objectName: "gainRowOutputTitle"
                Layout.fillWidth: true
                color: row.primaryColor
                text: row.rowVM ? row.rowVM.title : ""
            }
            RowLayout {
                id: outputDetails
                Layout.fillWidth: true
                visible: row.exists
                spacing: 4
                SymbolLabel {
                    objectName: "gainRowSummary"
                    symbol: "icons/target.svg"
                    color: row.secondaryColor
                    text: row.rowVM ? row.rowVM.configText : ""
                }
                // The button may stand out above and below the summary line: it
                // does not make the details taller than the source column's.
                Item {
                    implicitWidth: 24
                    ToolButton {
                        objectName: "gain_row_config"
                        anchors.centerIn: parent
                        focusPolicy: row.buttonFocusPolicy
                        implicitWidth: 24
                        implicitHeight: 24
                        padding: 4
                        enabled: row.rowVM ? row.rowVM.isActionable : false
                        opacity: enabled ? 1 : row.disabledOpacity
                        icon.source: "icons/slider-horizontal-3.svg"
                        icon.width: 16
                        icon.height: 16
                        icon.color: row.secondaryColor
                        ToolTip.text: qsTr("Settings")
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        onClicked: row.rowVM.showConfig()
                    }
                }
                Item { Layout.fillWidth: true }
            }
        }

        Item { Layout.fillWidth: true }

        // The state area: the mark of the entry's state. Every mark is made
        // once and shown by state (a Loader cannot make a component of this
        // file in Qt 6.4); a hidden mark carries no identifier, so only the
        // shown one is found by its name.
        Item {
            id: stateArea
            Layout.preferredWidth: 31
            Layout.preferredHeight: 31
            Layout.alignment: Qt.AlignVCenter

            StateButton {
                readonly property bool shown: row.taskState === GainItemVM.Ready
                objectName: shown ? "gain_row_start" : ""
                visible: shown
                anchors.fill: parent
                buttonFocusPolicy: row.buttonFocusPolicy
                icon.source: "icons/arrow-up-and-down-circle.svg"
                icon.color: row.stateColor
                ToolTip.text: qsTr("Start")
                onClicked: row.rowVM.start()
            }

            Item {
                readonly property bool shown: row.taskState === GainItemVM.Waiting
                objectName: shown ? "gainRowWaiting" : ""
                visible: shown
                anchors.fill: parent
                property alias color: waitingIcon.color
                IconImage {
                    id: waitingIcon
                    anchors.centerIn: parent
                    width: 27
                    height: 27
                    sourceSize.width: 27
                    sourceSize.height: 27
                    source: "icons/clock-arrow-circlepath.svg"
                    color: row.stateColor
                }
            }

            Item {
                id: ring
                readonly property bool shown: row.taskState === GainItemVM.Processing
                objectName: shown ? "gainRowProgress" : ""
                visible: shown
                anchors.fill: parent
                // The arc's colour.
                readonly property color color: row.stateColor
                property real progress: shown && row.rowVM ? row.rowVM.progress : 0
                Behavior on progress {
                    enabled: ring.shown
                    NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
                }
                onProgressChanged: canvas.requestPaint()
                onColorChanged: canvas.requestPaint()
                onShownChanged: canvas.requestPaint()

                Canvas {
                    id: canvas
                    anchors.centerIn: parent
                    width: 27
                    height: 27
                    renderStrategy: Canvas.Immediate
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        const c = width / 2
                        const r = c - 1.5
                        ctx.lineWidth = 3
                        ctx.lineCap = "butt"
                        ctx.strokeStyle = row.style.quietFill
                        ctx.beginPath()
                        ctx.arc(c, c, r, 0, 2 * Math.PI)
                        ctx.stroke()
                        const share = Math.max(0, Math.min(1, ring.progress))
                        if (share > 0) {
                            ctx.lineCap = "round"
                            ctx.strokeStyle = ring.color
                            ctx.beginPath()
                            ctx.arc(c, c, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * share)
                            ctx.stroke()
                        }
                    }
                }
                ToolButton {
                    objectName: ring.shown ? "gain_row_stop" : ""
                    focusPolicy: row.buttonFocusPolicy
                    anchors.centerIn: parent
                    implicitWidth: 19
                    implicitHeight: 19
                    padding: 2
                    icon.name: "media-playback-stop"
                    icon.source: "icons/stop-fill.svg"
                    icon.width: 12
                    icon.height: 12
                    icon.color: row.stateColor
                    background: null
                    ToolTip.text: qsTr("Stop")
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    onClicked: row.rowVM.stop()
                }
            }

            StateButton {
                readonly property bool shown: row.taskState === GainItemVM.Complete
                objectName: shown ? "gain_row_complete" : ""
                visible: shown
                anchors.fill: parent
                buttonFocusPolicy: row.buttonFocusPolicy
                icon.source: "icons/checkmark-circle.svg"
                icon.color: row.successColor
                ToolTip.text: qsTr("Click to show output file")
                onClicked: row.rowVM.revealOutput()
            }

            StateButton {
                readonly property bool shown: row.taskState === GainItemVM.Failed
                objectName: shown ? "gain_row_failed" : ""
                visible: shown
                anchors.fill: parent
                buttonFocusPolicy: row.buttonFocusPolicy
                icon.source: "icons/exclamationmark-circle.svg"
                icon.color: row.failureColor
                ToolTip.text: qsTr("Export failed \u2014 click for details")
                onClicked: row.gainVM.showFailureDetails(row.rowVM.itemID)
            }
        }

        Item { Layout.fillWidth: true }

        // The close button, at the top of the row.
        ColumnLayout {
            Layout.fillHeight: true
            spacing: 0
            ToolButton {
                objectName: "gain_row_close"
                focusPolicy: row.buttonFocusPolicy
                implicitWidth: 24
                implicitHeight: 24
                padding: 4
                enabled: row.rowVM ? row.rowVM.isActionable : false
                opacity: enabled ? 1 : row.disabledOpacity
                icon.name: "window-close"
                icon.source: "icons/xmark.svg"
                icon.width: 14
                icon.height: 14
                icon.color: row.secondaryColor
                ToolTip.text: qsTr("Remove")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                onClicked: row.rowVM.remove()
            }
            Item { Layout.fillHeight: true }
        }
    }
}
