import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.AppShell
import Corvane.Shared

// The section title while the section's own screens are being built.
Item {
    id: placeholder

    required property string page
    readonly property var titles: ({
        phone: qsTr("Phone"), recents: qsTr("Recents"), messages: qsTr("Messages"), newConversation: qsTr("New Conversation"),
        timeline: qsTr("Conversation"), contacts: qsTr("Contacts"), voicemail: qsTr("Voicemail"), settings: qsTr("Settings"),
        audioSettings: qsTr("Audio Settings"), profile: qsTr("Profile"), sessions: qsTr("Sessions")
    })

    ColumnLayout {
        anchors.left: parent.left
        anchors.top: parent.top
        spacing: AppTheme.spacingSm
        Label {
            text: placeholder.titles[placeholder.page] || placeholder.page
            font.pixelSize: 26
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Label {
            text: qsTr("Ready.")
            color: AppTheme.textSecondary
        }
    }
}
