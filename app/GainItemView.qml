import QtQuick
import QtQuick.Controls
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
    readonly property color stateColor: isSelected ? style.buttonFg : style.accent
    // A selected row is drawn on the highlight colour: its texts follow.
    readonly property color primaryColor: isSelected ? palette.highlightedText : palette.windowText
    readonly property color secondaryColor: isSelected ? Qt.rgba(palette.highlightedText.r, palette.highlightedText.g,
                                                                 palette.highlightedText.b, 0.75)
                                                       : palette.placeholderText
    readonly property string taskState: rowVM ? rowVM.taskState : ""
    readonly property bool exists: rowVM ? rowVM.itemExists : false

    implicitWidth: layout.implicitWidth + 16
    implicitHeight: layout.implicitHeight + 16

    // A small symbol before a text, in the secondary colour. As wide as its text
    // when there is room, elided when there is not.
    component SymbolLabel: RowLayout {
        property alias symbol: symbolImage.source
        property alias text: symbolText.text
        spacing: 3
        Layout.fillWidth: true
        Layout.minimumWidth: 24
        Layout.maximumWidth: implicitWidth
        IconImage {
            id: symbolImage
            Layout.preferredWidth: 12
            Layout.preferredHeight: 12
            sourceSize: Qt.size(12, 12)
            color: row.secondaryColor
        }
        Label {
            id: symbolText
            Layout.fillWidth: true
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.secondaryColor
        }
    }

    // A state symbol of 27 points that acts as a button.
    component StateButton: ToolButton {
        focusPolicy: row.buttonFocusPolicy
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
                sourceSize: Qt.size(96, 96)
                fillMode: Image.PreserveAspectFit
                smooth: true
                // Decoded off the main thread: scrolling never waits for a cover.
                asynchronous: true
            }
            IconImage {
                anchors.centerIn: parent
                width: 36
                height: 36
                sourceSize: Qt.size(36, 36)
                // Not while a cover loads, so a reused row does not flash the note.
                visible: cover.status === Image.Null || cover.status === Image.Error
                source: "icons/music-note.svg"
                color: row.secondaryColor
            }
        }

        // Source column.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 220
            Layout.maximumWidth: 340
            Layout.minimumWidth: 120
            spacing: 10

            Label {
                objectName: "gainRowSourceTitle"
                Layout.fillWidth: true
                color: row.primaryColor
                text: row.rowVM ? row.rowVM.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            RowLayout {
                Layout.fillWidth: true
                visible: row.exists
                spacing: 10
                SymbolLabel {
                    objectName: "gainRowExtension"
                    symbol: "icons/doc.svg"
                    text: row.rowVM ? row.rowVM.fileExtension.toUpperCase() : ""
                }
                SymbolLabel {
                    objectName: "gainRowRms"
                    symbol: "icons/speaker.wave.1.svg"
                    text: row.rowVM ? row.rowVM.rmsText : ""
                }
                SymbolLabel {
                    objectName: "gainRowPeak"
                    symbol: "icons/speaker.wave.1.svg"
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
            opacity: 0.5
            IconImage {
                anchors.centerIn: parent
                width: 22
                height: 22
                sourceSize: Qt.size(22, 22)
                source: "icons/arrow.right.svg"
                color: row.secondaryColor
            }
        }

        // Output column: the name the output gets and the entry's settings.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 220
            Layout.maximumWidth: 340
            Layout.minimumWidth: 120
            // As the source column, so titles and details line up across the row.
            spacing: 10

            Label {
                objectName: "gainRowOutputTitle"
                Layout.fillWidth: true
                color: row.primaryColor
                text: row.rowVM ? row.rowVM.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            RowLayout {
                Layout.fillWidth: true
                visible: row.exists
                spacing: 4
                SymbolLabel {
                    objectName: "gainRowSummary"
                    symbol: "icons/target.svg"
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
                        enabled: row.rowVM ? row.rowVM.isIdle : false
                        icon.source: "icons/slider.horizontal.3.svg"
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

        // The state area.
        Loader {
            id: stateArea
            Layout.preferredWidth: 31
            Layout.preferredHeight: 31
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: {
                if (!row.exists)
                    return null
                switch (row.taskState) {
                case "ready": return startButton
                case "waiting": return waitingSymbol
                case "processing": return progressRing
                case "complete": return row.rowVM.isFailed ? failedButton : completeButton
                }
                return null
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
                enabled: row.exists && row.rowVM.isIdle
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

    Component {
        id: startButton
        StateButton {
            objectName: "gain_row_start"
            icon.source: "icons/arrow.up.and.down.circle.svg"
            icon.color: row.stateColor
            ToolTip.text: qsTr("Start")
            onClicked: row.rowVM.start()
        }
    }

    Component {
        id: waitingSymbol
        Item {
            objectName: "gainRowWaiting"
            IconImage {
                anchors.centerIn: parent
                width: 27
                height: 27
                sourceSize: Qt.size(27, 27)
                source: "icons/clock.arrow.circlepath.svg"
                color: row.stateColor
            }
        }
    }

    Component {
        id: progressRing
        Item {
            id: ring
            objectName: "gainRowProgress"
            property real progress: row.rowVM ? row.rowVM.progress : 0
            Behavior on progress {
                NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
            }
            onProgressChanged: canvas.requestPaint()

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
                    ctx.strokeStyle = Qt.rgba(0.5, 0.5, 0.5, 0.15)
                    ctx.beginPath()
                    ctx.arc(c, c, r, 0, 2 * Math.PI)
                    ctx.stroke()
                    const share = Math.max(0, Math.min(1, ring.progress))
                    if (share > 0) {
                        ctx.lineCap = "round"
                        ctx.strokeStyle = row.stateColor
                        ctx.beginPath()
                        ctx.arc(c, c, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * share)
                        ctx.stroke()
                    }
                }
                Connections {
                    target: row
                    function onStateColorChanged() { canvas.requestPaint() }
                }
            }
            ToolButton {
                objectName: "gain_row_stop"
                focusPolicy: row.buttonFocusPolicy
                anchors.centerIn: parent
                implicitWidth: 19
                implicitHeight: 19
                padding: 2
                icon.name: "media-playback-stop"
                icon.source: "icons/stop.fill.svg"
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
    }

    Component {
        id: completeButton
        StateButton {
            objectName: "gain_row_complete"
            icon.source: "icons/checkmark.circle.svg"
            icon.color: "#2e9d43"
            ToolTip.text: qsTr("Click to show output file")
            onClicked: row.rowVM.revealOutput()
        }
    }

    Component {
        id: failedButton
        StateButton {
            objectName: "gain_row_failed"
            icon.source: "icons/exclamationmark.circle.svg"
            icon.color: "#d92f2f"
            ToolTip.text: qsTr("Export failed \u2014 click for details")
            onClicked: row.gainVM.isPresentedLog = true
        }
    }
}
