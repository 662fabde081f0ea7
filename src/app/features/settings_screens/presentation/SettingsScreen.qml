import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.SettingsScreens

// The settings list: the account, calls and connection, audio, appearance,
// notifications, privacy and security, about, and sign-out. The legal pages
// open on top of it.
Item {
    id: screen

    required property QtObject app
    required property MessageBarController messageBar
    readonly property SettingsScreenController controller: app.settingsScreens.settings(screen, messageBar)
    readonly property var themeLabels: ({ light: qsTr("Light"), dark: qsTr("Dark"), system: qsTr("System") })

    objectName: "settingsScreen"
    Component.onCompleted: controller.load()

    component SettingSwitch: Switch {
        id: toggle
        property string label
        focusPolicy: Qt.StrongFocus
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: checked
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: listPage
    }

    Component {
        id: legalPage
        LegalScreen {
            app: screen.app
            onBack: stack.pop()
        }
    }

    Component {
        id: listPage
        ScrollView {
            id: scroller
            objectName: "settingsList"
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                x: AppTheme.spacingXl
                width: Math.min(scroller.availableWidth - 2 * AppTheme.spacingXl, 720)
                spacing: AppTheme.spacingLg

                Item { Layout.preferredHeight: AppTheme.spacingSm }
                Label {
                    text: qsTr("Settings")
                    font.pixelSize: 26
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                    Accessible.role: Accessible.Heading
                }

                SettingsGroup {
                    visible: screen.controller.hasUser
                    title: qsTr("Account")
                    SettingsRow {
                        objectName: "accountCard"
                        implicitHeight: 84
                        chevron: true
                        divider: false
                        title: screen.controller.userName
                        subtitle: screen.controller.userEmail
                        onClicked: screen.controller.open("profile")
                        leading: AvatarCircle {
                            size: 56
                            source: screen.controller.avatarUrl
                            initials: screen.controller.initials
                        }
                        Rectangle {
                            visible: screen.controller.extensionNumber.length > 0
                            implicitWidth: extLabel.implicitWidth + 2 * AppTheme.spacingSm
                            implicitHeight: extLabel.implicitHeight + 6
                            radius: height / 2
                            color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
                            Label {
                                id: extLabel
                                anchors.centerIn: parent
                                text: qsTr("Ext. %1").arg(screen.controller.extensionNumber)
                                color: AppTheme.primary
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                }

                SettingsGroup {
                    title: qsTr("Calls & connection")
                    SettingsRow {
                        objectName: "connectionRow"
                        iconName: "cloud_sync"
                        title: qsTr("SIP Connection")
                        clickable: screen.controller.canReconnect
                        onClicked: screen.controller.reconnect()
                        Rectangle {
                            implicitWidth: 10
                            implicitHeight: 10
                            radius: 5
                            color: screen.controller.connectionTone === "green" ? "#10B981"
                                 : screen.controller.connectionTone === "amber" ? "#F59E0B"
                                 : screen.controller.connectionTone === "red" ? "#EF4444" : "#94A3B8"
                        }
                        Label {
                            objectName: "connectionText"
                            text: qsTr(screen.controller.connectionText)
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.listTileSubtitleSize + 1
                        }
                        Button {
                            objectName: "reconnectButton"
                            visible: screen.controller.canReconnect
                            flat: true
                            text: qsTr("Reconnect")
                            Accessible.name: text
                            onClicked: screen.controller.reconnect()
                        }
                    }
                    SettingsRow {
                        iconName: "presence_dnd"
                        iconColor: AppTheme.error
                        title: qsTr("Do Not Disturb")
                        subtitle: qsTr("Block incoming call rings")
                        BusyIndicator {
                            visible: screen.controller.dndLoading
                            running: visible
                            implicitWidth: 28
                            implicitHeight: 28
                        }
                        SettingSwitch {
                            objectName: "dndSwitch"
                            visible: !screen.controller.dndLoading
                            label: qsTr("Do Not Disturb")
                            checked: screen.controller.dndOn
                            onToggled: screen.controller.setDnd(checked)
                        }
                    }
                    SettingsRow {
                        iconName: "volume_up"
                        title: qsTr("Ringtone")
                        subtitle: qsTr("Incoming call sound")
                        value: screen.controller.ringtone === "Default" ? qsTr("Default") : screen.controller.ringtone
                    }
                    SettingsRow {
                        iconName: "call"
                        iconColor: AppTheme.call
                        divider: false
                        title: qsTr("Auto-answer calls")
                        subtitle: qsTr("Answer incoming calls automatically")
                        SettingSwitch {
                            objectName: "autoAnswerSwitch"
                            label: qsTr("Auto-answer calls")
                            checked: screen.controller.autoAnswer
                            onToggled: screen.controller.setPreference("auto_answer", checked)
                        }
                    }
                }

                SettingsGroup {
                    SettingsRow {
                        objectName: "audioRow"
                        iconName: "mic"
                        divider: false
                        chevron: true
                        title: qsTr("Audio Devices")
                        subtitle: qsTr("Microphone & speakers")
                        onClicked: screen.controller.open("audio")
                    }
                }

                SettingsGroup {
                    title: qsTr("Appearance")
                    SettingsRow {
                        objectName: "appearanceRow"
                        iconName: screen.app.dark ? "dark_mode" : "light_mode"
                        divider: false
                        chevron: true
                        title: qsTr("Appearance")
                        value: screen.themeLabels[screen.app.themeMode] || ""
                        onClicked: themeSheet.open()
                    }
                }

                SettingsGroup {
                    title: qsTr("Notifications")
                    SettingsRow {
                        iconName: "notifications"
                        title: qsTr("Push Notifications")
                        SettingSwitch {
                            objectName: "pushSwitch"
                            label: qsTr("Push Notifications")
                            checked: screen.controller.push
                            onToggled: screen.controller.setPreference("push", checked)
                        }
                    }
                    SettingsRow {
                        iconName: "volume_up"
                        title: qsTr("Sound")
                        SettingSwitch {
                            objectName: "soundSwitch"
                            label: qsTr("Sound")
                            checked: screen.controller.sound
                            onToggled: screen.controller.setPreference("sound", checked)
                        }
                    }
                    SettingsRow {
                        iconName: "vibration"
                        divider: false
                        title: qsTr("Vibration")
                        SettingSwitch {
                            objectName: "vibrationSwitch"
                            label: qsTr("Vibration")
                            checked: screen.controller.vibration
                            onToggled: screen.controller.setPreference("vibration", checked)
                        }
                    }
                }

                SettingsGroup {
                    title: qsTr("Privacy & security")
                    SettingsRow {
                        objectName: "changePasswordRow"
                        iconName: "key"
                        chevron: true
                        title: qsTr("Change Password")
                        onClicked: passwordDialog.openEmpty()
                    }
                    SettingsRow {
                        objectName: "sessionsRow"
                        iconName: "devices"
                        divider: false
                        chevron: true
                        title: qsTr("Active Sessions")
                        onClicked: screen.controller.open("sessions")
                    }
                }

                SettingsGroup {
                    title: qsTr("About")
                    SettingsRow {
                        iconName: "info"
                        title: qsTr("Version")
                        value: screen.controller.version
                    }
                    SettingsRow {
                        objectName: "termsRow"
                        iconName: "description"
                        chevron: true
                        title: qsTr("Terms of Service")
                        onClicked: stack.push(legalPage, { document: "terms" })
                    }
                    SettingsRow {
                        objectName: "privacyRow"
                        iconName: "shield"
                        divider: false
                        chevron: true
                        title: qsTr("Privacy Policy")
                        onClicked: stack.push(legalPage, { document: "privacy" })
                    }
                }

                SettingsGroup {
                    SettingsRow {
                        objectName: "signOutRow"
                        divider: false
                        clickable: true
                        centred: true
                        title: qsTr("Sign Out")
                        titleColor: AppTheme.error
                        onClicked: signOutDialog.open()
                    }
                }
                Item { Layout.preferredHeight: AppTheme.spacingXl }
            }
        }
    }

    // The theme picker, a sheet rising from the bottom edge.
    Popup {
        id: themeSheet
        objectName: "themeSheet"
        parent: Overlay.overlay
        modal: true
        focus: true
        width: Math.min(parent ? parent.width : 480, 480)
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? parent.height - height : 0
        padding: AppTheme.spacingLg
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
        enter: Transition { NumberAnimation { property: "y"; from: themeSheet.parent ? themeSheet.parent.height : 0; duration: 180; easing.type: Easing.OutCubic } }
        onOpened: {
            const row = themeList.itemAtIndex(Math.max(0, ["light", "dark", "system"].indexOf(screen.app.themeMode)))
            if (row)
                row.forceActiveFocus()
        }
        background: Rectangle {
            radius: AppTheme.cardRadius
            color: AppTheme.dialog
            border.width: 1
            border.color: AppTheme.cardBorder
            // Square bottom corners: the sheet sits on the window's edge.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: AppTheme.dialog
            }
        }
        contentItem: ColumnLayout {
            spacing: AppTheme.spacingSm
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 40
                Layout.preferredHeight: 4
                radius: 2
                color: AppTheme.outlineVariant
            }
            Label {
                Layout.topMargin: AppTheme.spacingSm
                Layout.leftMargin: AppTheme.spacingSm
                text: qsTr("Appearance")
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.dialogTitleSize
                font.weight: AppTheme.dialogTitleWeight
                Accessible.role: Accessible.Heading
            }
            ListView {
                id: themeList
                Layout.fillWidth: true
                Layout.preferredHeight: contentHeight
                interactive: false
                keyNavigationEnabled: true
                model: [
                    { mode: "light", label: qsTr("Light"), icon: "light_mode" },
                    { mode: "dark", label: qsTr("Dark"), icon: "dark_mode" },
                    { mode: "system", label: qsTr("System"), icon: "computer" }
                ]
                delegate: SettingsRow {
                    id: themeRow
                    required property var modelData
                    required property int index
                    objectName: "theme_" + modelData.mode
                    width: themeList.width
                    clickable: true
                    divider: false
                    iconName: modelData.icon
                    title: modelData.label
                    Accessible.checkable: true
                    Accessible.checked: screen.app.themeMode === modelData.mode
                    Keys.onUpPressed: themeList.itemAtIndex(Math.max(0, index - 1)).forceActiveFocus()
                    Keys.onDownPressed: themeList.itemAtIndex(Math.min(2, index + 1)).forceActiveFocus()
                    onClicked: {
                        screen.app.setThemeMode(modelData.mode)
                        themeSheet.close()
                    }
                    VectorIcon {
                        visible: screen.app.themeMode === themeRow.modelData.mode
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        name: "check"
                        color: AppTheme.primary
                    }
                }
            }
        }
    }

    PasswordDialog {
        id: passwordDialog
        parent: Overlay.overlay
        controller: screen.controller
    }

    ConfirmDialog {
        id: signOutDialog
        objectName: "signOutDialog"
        parent: Overlay.overlay
        title: qsTr("Sign Out")
        text: qsTr("Are you sure you want to sign out?")
        confirmText: qsTr("Sign Out")
        onConfirmed: screen.controller.signOut()
    }
}
