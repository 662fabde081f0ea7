import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.AppShell
import Corvane.Shared

// The title of a screen whose own view is not part of the client yet.
Item {
    id: placeholder

    required property string page
    readonly property var titles: ({
        newConversation: qsTr("New Conversation"), timeline: qsTr("Conversation"), settings: qsTr("Settings"),
        audioSettings: qsTr("Audio Settings"), profile: qsTr("Profile"), sessions: qsTr("Sessions")
    })

    Label {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: AppTheme.spacingXl
        text: placeholder.titles[placeholder.page] || ""
        font.pixelSize: AppTheme.topBarTitleSize + 4
        font.weight: AppTheme.titleWeight
        color: AppTheme.textPrimary
        Accessible.role: Accessible.Heading
    }
}
