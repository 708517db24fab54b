import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "gain_window"
    title: Qt.application.displayName
    width: 1000
    height: 560
    minimumWidth: 1000
    minimumHeight: 480
    visible: true
}
