import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.AppShell
import Corvane.Shared
import Corvane.AudioSettings
import Corvane.MessagingScreens
import Corvane.SettingsScreens
import Corvane.Workspace

// The signed-in frame: navigation rail, top bar and the workspace card; or
// the compact view.
FocusScope {
    id: frame

    required property QtObject app
    required property Item backdrop
    required property MessageBarController messageBar
    required property string page
    readonly property AppRouter router: app.router
    readonly property string layout: app.shell ? app.shell.layout : "loading"
    readonly property WorkspaceController workspace: app.workspace(frame)

    objectName: "appShellFrame"
    focus: true
    // The whole frame takes the keyboard when it is shown.
    Component.onCompleted: forceActiveFocus()

    Binding { target: frame.workspace; property: "location"; value: frame.router.location }
    Binding { target: frame.workspace; property: "params"; value: frame.router.params }

    Shortcut {
        sequence: "Ctrl+K"
        enabled: frame.layout === "desktop"
        onActivated: topBar.searchField.forceActiveFocus()
    }
    Connections {
        target: frame.app.shell
        function onUnfocusRequested() { frame.forceActiveFocus() }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: frame.layout === "loading"
        running: visible
    }

    Loader {
        anchors.fill: parent
        active: frame.layout === "compact"
        focus: active
        sourceComponent: CompactDialView { app: frame.app; messageBar: frame.messageBar }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLg
        spacing: AppTheme.spacingLg
        visible: frame.layout === "desktop"

        NavigationRail {
            Layout.fillHeight: true
            Layout.preferredWidth: AppTheme.railWidth
            backdrop: frame.backdrop
            workspace: frame.workspace
            location: frame.router.location
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: AppTheme.spacingMd

            TopBar {
                id: topBar
                Layout.fillWidth: true
                app: frame.app
                workspace: frame.workspace
                messageBar: frame.messageBar
            }

            LiquidGlassPanel {
                Layout.fillWidth: true
                Layout.fillHeight: true
                backdrop: frame.backdrop
                padding: 0
                borderRadius: AppTheme.workspaceRadius
                blur: AppTheme.glassList.blur
                fillOpacity: AppTheme.glassList.opacity
                child: DesktopWorkspaceHost {
                    objectName: "desktopWorkspace"
                    focus: true
                    app: frame.app
                    workspace: frame.workspace
                    messageBar: frame.messageBar
                    routerScreen: frame.page === "audioSettings" ? audioSettingsScreen
                                  : frame.page === "settings" ? settingsScreen
                                  : frame.page === "profile" ? profileScreen
                                  : frame.page === "sessions" ? sessionsScreen
                                  : frame.page === "newConversation" ? newConversationScreen
                                  : frame.page === "timeline" ? timelineScreen : placeholder
                }
            }
        }
    }

    Component {
        id: audioSettingsScreen
        AudioSettingsScreen {
            id: audioSettings
            backdrop: frame.backdrop
            controller: frame.app.audioSettings(audioSettings)
        }
    }
    Component {
        id: settingsScreen
        SettingsScreen { app: frame.app; messageBar: frame.messageBar }
    }
    Component {
        id: profileScreen
        ProfileScreen {
            app: frame.app
            messageBar: frame.messageBar
            onBack: frame.router.canPop() ? frame.router.pop() : frame.router.go("/settings")
        }
    }
    Component {
        id: sessionsScreen
        SessionsScreen {
            app: frame.app
            messageBar: frame.messageBar
            onBack: frame.router.canPop() ? frame.router.pop() : frame.router.go("/settings")
        }
    }
    Component {
        id: newConversationScreen
        NewConversationScreen {
            app: frame.app
            messageBar: frame.messageBar
            phoneNumberId: frame.router.extra || 0
        }
    }
    Component {
        id: timelineScreen
        TimelineScreen {
            app: frame.app
            messageBar: frame.messageBar
            conversationId: frame.router.params.conversationId || 0
        }
    }
    Component {
        id: placeholder
        SectionPlaceholder {
            page: frame.page
        }
    }
}
