import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.App

// Shown while the stored session is checked.
Item {
    id: screen

    required property AppTheme theme

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 24

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "\u260E"
            font.pixelSize: 80
            color: screen.theme.primary
            Accessible.ignored: true
        }
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: true
            palette.dark: screen.theme.brandBlue
            Accessible.name: "Loading"
        }
    }
}
