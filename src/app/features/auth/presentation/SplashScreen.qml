import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Auth
import Corvane.Shared

// Shown while the stored session is checked.
Item {
    id: screen

    required property AppTheme theme

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 24

        VectorIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 80
            Layout.preferredHeight: 80
            name: "call"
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
