import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.AppShell
import Corvane.Shared
import Corvane.AudioSettings
import Corvane.CallScreens
import Corvane.CallHistory

// The signed-in frame: navigation rail, top bar and the workspace card holding
// the section's page; or the compact view.
FocusScope {
    id: frame

    required property QtObject app
    required property Item backdrop
    required property MessageBarController messageBar
    required property string page
    readonly property AppRouter router: app.router
    readonly property string layout: app.shell ? app.shell.layout : "loading"

    focus: true

    Shortcut {
        sequence: "Ctrl+K"
        enabled: frame.layout === "desktop"
        onActivated: search.forceActiveFocus()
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

    CompactViewPage {
        anchors.fill: parent
        visible: frame.layout === "compact"
        app: frame.app
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLg
        spacing: AppTheme.spacingLg
        visible: frame.layout === "desktop"

        // Navigation rail.
        ColumnLayout {
            Layout.fillHeight: true
            Layout.preferredWidth: 76
            spacing: AppTheme.spacingSm

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: AppTheme.spacingLg
                width: 48
                height: 48
                radius: 14
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppTheme.brandGradientStart }
                    GradientStop { position: 1; color: AppTheme.brandGradientEnd }
                }
                VectorIcon { anchors.centerIn: parent; width: 24; height: 24; name: "call"; color: "white" }
            }

            Repeater {
                model: [
                    { path: "/phone", label: qsTr("Phone"), icon: "call" },
                    { path: "/recents", label: qsTr("Recents"), icon: "history" },
                    { path: "/messages", label: qsTr("Messages"), icon: "message" },
                    { path: "/contacts", label: qsTr("Contacts"), icon: "person" },
                    { path: "/voicemail", label: qsTr("Voicemail"), icon: "voicemail" },
                    { path: "/settings", label: qsTr("Settings"), icon: "settings" }
                ]
                delegate: ItemDelegate {
                    id: railItem
                    required property var modelData
                    // Re-read on every move, not only when the entry changes.
                    readonly property bool selected: frame.router.location, frame.router.inSection(modelData.path)
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 68
                    Layout.preferredHeight: 60
                    Accessible.name: modelData.label
                    Accessible.onPressAction: clicked()
                    ToolTip.text: modelData.label
                    ToolTip.visible: hovered
                    onClicked: frame.router.go(modelData.path)
                    background: Rectangle {
                        radius: 16
                        color: railItem.selected ? Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.16)
                                                 : (railItem.hovered ? AppTheme.chip : "transparent")
                        border.width: railItem.visualFocus ? 2 : 0
                        border.color: AppTheme.brandBlue
                    }
                    contentItem: ColumnLayout {
                        spacing: 2
                        VectorIcon {
                            Layout.alignment: Qt.AlignHCenter
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                            name: railItem.modelData.icon
                            color: railItem.selected ? AppTheme.brandBlue : AppTheme.textSecondary
                        }
                        Label {
                            Layout.alignment: Qt.AlignHCenter
                            text: railItem.modelData.label
                            font.pixelSize: 11
                            color: railItem.selected ? AppTheme.brandBlue : AppTheme.textSecondary
                        }
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: AppTheme.spacingLg

            // Top bar.
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingMd

                TextField {
                    id: search
                    objectName: "desktopGlobalSearch"
                    Layout.preferredWidth: 360
                    placeholderText: qsTr("Search  (Ctrl+K)")
                    color: AppTheme.textPrimary
                    placeholderTextColor: AppTheme.fieldHint
                    Accessible.name: qsTr("Search")
                    background: Rectangle {
                        radius: 14
                        color: AppTheme.fieldFill
                        border.width: search.activeFocus ? 2 : 1
                        border.color: search.activeFocus ? AppTheme.brandBlue : AppTheme.outlineVariant
                    }
                }
                Item { Layout.fillWidth: true }
                ToolButton {
                    contentItem: VectorIcon {
                        implicitWidth: 20
                        implicitHeight: 20
                        name: frame.app.compactView.compact ? "expand" : "compress"
                        color: AppTheme.textSecondary
                    }
                    ToolTip.text: frame.app.compactView.compact ? qsTr("Full view") : qsTr("Compact view")
                    ToolTip.visible: hovered
                    Accessible.name: ToolTip.text
                    Accessible.onPressAction: clicked()
                    onClicked: frame.app.compactView.toggle()
                }
                ToolButton {
                    contentItem: VectorIcon {
                        implicitWidth: 20
                        implicitHeight: 20
                        name: AppTheme.dark ? "light_mode" : "dark_mode"
                        color: AppTheme.textSecondary
                    }
                    ToolTip.text: AppTheme.dark ? qsTr("Light theme") : qsTr("Dark theme")
                    ToolTip.visible: hovered
                    Accessible.name: ToolTip.text
                    Accessible.onPressAction: clicked()
                    onClicked: frame.app.setThemeMode(AppTheme.dark ? "light" : "dark")
                }
                ColumnLayout {
                    spacing: 0
                    Label {
                        text: frame.app.auth.userName
                        color: AppTheme.textPrimary
                        font.weight: Font.DemiBold
                    }
                    Label {
                        text: frame.app.auth.extensionNumber.length > 0 ? qsTr("Ext. %1").arg(frame.app.auth.extensionNumber)
                                                                         : frame.app.auth.tenantName
                        color: AppTheme.textSecondary
                        font.pixelSize: 12
                    }
                }
                Button {
                    text: qsTr("Sign Out")
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    enabled: !frame.app.auth.loading
                    onClicked: frame.app.auth.signOut()
                }
            }

            // Workspace card.
            LiquidGlassPanel {
                Layout.fillWidth: true
                Layout.fillHeight: true
                backdrop: frame.backdrop
                padding: AppTheme.spacingXl
                borderRadius: 24
                blur: AppTheme.glassList.blur
                fillOpacity: AppTheme.glassList.opacity
                child: Loader {
                    sourceComponent: frame.page === "phone" ? phoneScreen
                                     : frame.page === "recents" ? recentsPage
                                     : frame.page === "audioSettings" ? audioSettingsScreen : placeholder
                }
            }
        }
    }

    Component {
        id: phoneScreen
        PhoneScreen { app: frame.app; messageBar: frame.messageBar }
    }
    // The recent-calls column beside the full history until the workspace
    // places the column in the phone section.
    Component {
        id: recentsPage
        RowLayout {
            spacing: AppTheme.spacingLg
            CallHistoryPanel {
                id: recentsPanel
                app: frame.app
                messageBar: frame.messageBar
                Layout.preferredWidth: 300
                Layout.fillHeight: true
                onCallRequested: (number) => recentsScreen.makeCall(number)
            }
            Rectangle {
                Layout.fillHeight: true
                implicitWidth: AppTheme.dividerThickness
                color: AppTheme.divider
            }
            CallHistoryScreen {
                id: recentsScreen
                app: frame.app
                messageBar: frame.messageBar
                Layout.fillWidth: true
                Layout.fillHeight: true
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
        id: placeholder
        SectionPlaceholder {
            page: frame.page
        }
    }
}
