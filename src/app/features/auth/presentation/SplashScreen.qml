import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Auth
import Corvane.Shared

// Shown while the stored session is checked.
Item {
    id: screen


    ColumnLayout {
        anchors.centerIn: parent
        spacing: 24

        VectorIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 80
            Layout.preferredHeight: 80
            name: "call"
            color: AppTheme.primary
            Accessible.ignored: true
        }
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: true
            palette.dark: AppTheme.brandBlue
            Accessible.name: qsTr("Loading")
        }
    }
}
