import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.Workspace
import Corvane.CallHistory

// The workspace card's two panes: the section's list on the left, the selected
// item on the right. The right pane is built afresh whenever its identity
// (section and selected id) changes.
FocusScope {
    id: host

    required property QtObject app
    required property WorkspaceController workspace
    required property MessageBarController messageBar
    // The router's screen, shown in the right pane for settings, new
    // messages and conversation timelines.
    property Component routerScreen
    readonly property string section: workspace.section

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            id: listPane
            objectName: "listPane_" + host.section
            Layout.fillHeight: true
            // Re-read when the section changes: the width depends on it.
            Layout.preferredWidth: (host.section, host.workspace.listPaneWidth(host.width))
            focus: true
            sourceComponent: host.section === "messages" ? messagesList
                             : host.section === "contacts" ? contactsList
                             : host.section === "recents" ? recentsList
                             : host.section === "voicemail" ? voicemailList
                             : host.section === "settings" ? settingsList : recentCallsColumn
        }

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: AppTheme.dividerThickness
            color: AppTheme.divider
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                id: detailPane
                // The pane's identity; a new one builds the pane afresh.
                readonly property string identity: host.workspace.detailIdentity
                objectName: identity
                anchors.fill: parent
                sourceComponent: host.section === "phone" ? dialerCard
                                 : host.workspace.showsRouterScreen ? host.routerScreen
                                 : host.section === "contacts" && host.workspace.contactId >= 0 ? contactDetail
                                 : host.section === "recents" && host.workspace.callId >= 0 ? callDetail
                                 : host.section === "voicemail" && host.workspace.voicemailId >= 0 ? voicemailDetail
                                 : emptyDetail
                onIdentityChanged: {
                    active = false
                    active = true
                }
            }
        }
    }

    Component {
        id: recentCallsColumn
        // The recent-calls column: a row's call button seeds the dialer card.
        CallHistoryPanel {
            app: host.app
            messageBar: host.messageBar
            onCallRequested: (number) => { host.workspace.seedNumber = number }
        }
    }
    Component {
        id: messagesList
        RowsListPane {
            workspace: host.workspace
            rows: host.workspace.conversations
            selectedId: host.workspace.conversationId
            loading: host.workspace.conversationsLoading
            emptyIcon: "message"
            emptyTitle: qsTr("No messages")
            emptyText: qsTr("Your conversation history will appear here.")
            header.title: qsTr("Messages")
            header.subtitle: host.workspace.messagesSubtitle
            header.actionIcon: "add"
            header.actionText: qsTr("New message")
            header.searchHint: qsTr("Search conversations...")
            header.searchText: host.workspace.messagesQuery
            onHeaderAction: host.workspace.newMessage()
            Connections {
                target: header.searchField
                function onTextEdited() { host.workspace.messagesQuery = header.searchField.text }
            }
            Component.onCompleted: host.workspace.messagesPaneShown()

            // The live channel's failure, quietly over the foot of the list.
            Rectangle {
                objectName: "messagesChannelBanner"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: AppTheme.spacingLg
                visible: host.workspace.messagesChannelError.length > 0
                height: bannerText.implicitHeight + 2 * AppTheme.spacingSm
                radius: AppTheme.cardRadius
                color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, 0.12)
                border.width: 1
                border.color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, 0.35)
                Accessible.role: Accessible.AlertMessage
                Accessible.name: bannerText.text
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: AppTheme.spacingMd
                    anchors.rightMargin: AppTheme.spacingMd
                    spacing: AppTheme.spacingSm
                    VectorIcon {
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        name: "error"
                        color: AppTheme.error
                    }
                    Label {
                        id: bannerText
                        Layout.fillWidth: true
                        text: host.workspace.messagesChannelError
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppTheme.textPrimary
                        font.pixelSize: AppTheme.listTileSubtitleSize
                    }
                }
            }
        }
    }
    Component {
        id: contactsList
        ContactsListPane {
            app: host.app
            workspace: host.workspace
            messageBar: host.messageBar
        }
    }
    Component {
        id: recentsList
        RowsListPane {
            workspace: host.workspace
            rows: host.workspace.recents
            selectedId: host.workspace.callId
            iconRows: true
            header.title: qsTr("Recents")
            header.subtitle: host.workspace.recentsSubtitle
            header.searchHint: qsTr("Search calls...")
            header.searchText: host.workspace.recentsQuery
            Connections {
                target: header.searchField
                function onTextEdited() { host.workspace.recentsQuery = header.searchField.text }
            }
        }
    }
    Component {
        id: voicemailList
        RowsListPane {
            workspace: host.workspace
            rows: host.workspace.voicemails
            selectedId: host.workspace.voicemailId
            iconRows: true
            header.title: qsTr("Voicemail")
            header.subtitle: qsTr("Audio messages")
        }
    }
    Component {
        id: settingsList
        SettingsListPane {
            workspace: host.workspace
            path: host.workspace.location
        }
    }
    Component {
        id: dialerCard
        DialerCard {
            app: host.app
            workspace: host.workspace
            messageBar: host.messageBar
        }
    }
    Component {
        id: contactDetail
        ContactDetailPane { app: host.app; workspace: host.workspace; messageBar: host.messageBar }
    }
    Component {
        id: callDetail
        CallDetailPane { workspace: host.workspace }
    }
    Component {
        id: voicemailDetail
        VoicemailDetailPane { workspace: host.workspace; app: host.app }
    }
    Component {
        id: emptyDetail
        EmptyState {
            objectName: "emptyDetail"
            icon: host.section === "messages" ? "message" : host.section === "contacts" ? "person_outline"
                  : host.section === "recents" ? "history" : "voicemail"
            title: host.workspace.emptyTitle
            text: host.workspace.emptyText
        }
    }
}
