import QtQuick
import QtQuick.Controls
import Corvane.App

ApplicationWindow {
    id: window

    required property CorvaneApp app

    title: app.title
    visible: false
    color: app.dark ? "#0f172a" : "#f1f5f9"

    Behavior on color { ColorAnimation { duration: 200 } }

    CompactViewPage {
        anchors.fill: parent
        app: window.app
    }
}
