import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.AppShell
import Corvane.Shared

// The section title while the section's own screens are being built.
Item {
    id: placeholder

    required property AppTheme theme
    required property string page
    readonly property var titles: ({
        phone: "Phone", recents: "Recents", messages: "Messages", newConversation: "New Conversation",
        timeline: "Conversation", contacts: "Contacts", voicemail: "Voicemail", settings: "Settings",
        audioSettings: "Audio Settings", profile: "Profile", sessions: "Sessions"
    })

    ColumnLayout {
        anchors.left: parent.left
        anchors.top: parent.top
        spacing: placeholder.theme.spacingSm
        Label {
            text: placeholder.titles[placeholder.page] || placeholder.page
            font.pixelSize: 26
            font.weight: Font.Bold
            color: placeholder.theme.textPrimary
        }
        Label {
            text: "Ready."
            color: placeholder.theme.textSecondary
        }
    }
}
