import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.AppShell
import Corvane.Shared

// A first signed-out page: the compact-view flag and the theme switch.
Item {
    id: page

    required property QtObject app
    readonly property color textColor: app.dark ? "#f8fafc" : "#0f172a"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: page.app.title
            font.pixelSize: 28
            font.weight: Font.DemiBold
            color: page.textColor
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: page.app.compactView.loading ? qsTr("Loading…")
                  : (page.app.compactView.compact ? qsTr("Compact view") : qsTr("Full view"))
            color: page.textColor
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12

            Button {
                text: page.app.compactView.compact ? qsTr("Full view") : qsTr("Compact view")
                enabled: !page.app.compactView.loading
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: page.app.compactView.toggle()
            }

            Button {
                text: page.app.dark ? qsTr("Light theme") : qsTr("Dark theme")
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: page.app.setThemeMode(page.app.dark ? "light" : "dark")
            }
        }
    }
}
