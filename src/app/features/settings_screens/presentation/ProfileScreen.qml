import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvane.Shared
import Corvane.SettingsScreens

// The signed-in user's profile: photo, name, contact details, organisation
// and extension. "Edit" makes name, e-mail and phone editable; "Save" sends
// them. Clicking the photo replaces it.
Item {
    id: screen

    required property QtObject app
    required property MessageBarController messageBar
    readonly property ProfileController controller: app.settingsScreens.profile(screen, messageBar)
    signal back()

    objectName: "profileScreen"

    // A label at the left and its field at the right, the reason below.
    component FieldRow: ColumnLayout {
        id: fieldRow
        property string label
        property string key
        property alias text: input.text
        property int hints: Qt.ImhNone
        readonly property string error: screen.controller.fieldErrors[key] || ""
        property alias field: input
        signal edited(string text)
        Layout.fillWidth: true
        Layout.leftMargin: AppTheme.spacingLg
        Layout.rightMargin: AppTheme.spacingLg
        spacing: 2
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            spacing: AppTheme.spacingMd
            Label {
                Layout.preferredWidth: 120
                text: fieldRow.label
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.listTileSubtitleSize + 1
            }
            TextField {
                id: input
                objectName: fieldRow.key + "Field"
                Layout.fillWidth: true
                readOnly: !screen.controller.editing
                activeFocusOnTab: screen.controller.editing
                horizontalAlignment: screen.controller.editing ? Text.AlignLeft : Text.AlignRight
                inputMethodHints: fieldRow.hints
                placeholderText: screen.controller.editing ? qsTr("Enter %1").arg(fieldRow.label) : ""
                placeholderTextColor: AppTheme.fieldHint
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.bodySize + 1
                selectByMouse: true
                Accessible.name: fieldRow.label
                Accessible.description: fieldRow.error
                onTextEdited: fieldRow.edited(text)
                background: Rectangle {
                    radius: AppTheme.fieldRadius
                    color: screen.controller.editing ? AppTheme.fieldFill : "transparent"
                    border.width: !screen.controller.editing ? 0
                                  : fieldRow.error.length > 0 ? AppTheme.fieldErrorBorderWidth
                                  : input.activeFocus ? AppTheme.fieldFocusBorderWidth : 1
                    border.color: fieldRow.error.length > 0 ? AppTheme.error
                                  : input.activeFocus ? AppTheme.primary : AppTheme.outlineVariant
                }
            }
        }
        Label {
            objectName: fieldRow.key + "Error"
            visible: fieldRow.error.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 120 + AppTheme.spacingMd
            Layout.bottomMargin: AppTheme.spacingSm
            text: fieldRow.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.error
            font.pixelSize: AppTheme.listTileSubtitleSize
        }
    }

    // A read-only line: label and value.
    component InfoLine: RowLayout {
        id: infoLine
        property string label
        property string value
        property color valueColor: AppTheme.textPrimary
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        Layout.leftMargin: AppTheme.spacingLg
        Layout.rightMargin: AppTheme.spacingLg
        Accessible.role: Accessible.StaticText
        Accessible.name: label + ": " + value
        Label {
            Layout.fillWidth: true
            text: infoLine.label
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.listTileSubtitleSize + 1
        }
        Label {
            text: infoLine.value
            color: infoLine.valueColor
            font.pixelSize: AppTheme.bodySize + 1
            font.weight: Font.Medium
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: !screen.controller.hasUser
        running: visible
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingXl
        visible: screen.controller.hasUser
        spacing: AppTheme.spacingLg

        PageHeader {
            title: qsTr("Profile")
            onBack: screen.back()
            DialogButton {
                objectName: screen.controller.editing ? "saveButton" : "editButton"
                kind: screen.controller.editing ? "filled" : "outlined"
                text: screen.controller.editing ? qsTr("Save") : qsTr("Edit")
                busy: screen.controller.saving
                enabled: !screen.controller.saving
                onClicked: screen.controller.editing ? screen.controller.save() : screen.controller.edit()
            }
        }

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: Math.min(scroller.availableWidth - AppTheme.spacingLg, 640)
                spacing: AppTheme.spacingLg

                AbstractButton {
                    id: photoButton
                    objectName: "photoButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: AppTheme.spacingMd
                    implicitWidth: 112
                    implicitHeight: 112
                    enabled: !screen.controller.uploading
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Change profile photo")
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    ToolTip.text: Accessible.name
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    onClicked: photoDialog.open()
                    contentItem: Item {
                        AvatarCircle {
                            anchors.fill: parent
                            size: 112
                            source: screen.controller.avatarUrl
                            initials: screen.controller.initials
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            visible: screen.controller.uploading
                            color: Qt.rgba(0, 0, 0, 0.55)
                            BusyIndicator {
                                anchors.centerIn: parent
                                running: parent.visible
                                palette.dark: "white"
                            }
                        }
                        Rectangle {
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            width: 34
                            height: 34
                            radius: 17
                            color: AppTheme.primary
                            border.width: 3
                            border.color: AppTheme.dialog
                            VectorIcon {
                                anchors.centerIn: parent
                                width: 18
                                height: 18
                                name: "photo_camera"
                                color: AppTheme.onPrimary
                            }
                        }
                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: -4
                            radius: width / 2
                            color: "transparent"
                            visible: photoButton.visualFocus
                            border.width: 2
                            border.color: AppTheme.primary
                        }
                    }
                }
                ColumnLayout {
                    visible: !screen.controller.editing
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 2
                    Label {
                        objectName: "profileName"
                        Layout.alignment: Qt.AlignHCenter
                        text: screen.controller.name
                        color: AppTheme.textPrimary
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: screen.controller.role
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.bodySize
                    }
                }

                SettingsGroup {
                    title: qsTr("Personal information")
                    FieldRow {
                        label: qsTr("First Name")
                        key: "first_name"
                        text: screen.controller.firstName
                        onEdited: (value) => screen.controller.firstName = value
                    }
                    FieldRow {
                        label: qsTr("Last Name")
                        key: "last_name"
                        text: screen.controller.lastName
                        onEdited: (value) => screen.controller.lastName = value
                    }
                }
                SettingsGroup {
                    title: qsTr("Contact information")
                    FieldRow {
                        label: qsTr("Email")
                        key: "email"
                        hints: Qt.ImhEmailCharactersOnly
                        text: screen.controller.email
                        onEdited: (value) => screen.controller.email = value
                    }
                    FieldRow {
                        label: qsTr("Phone")
                        key: "phone"
                        hints: Qt.ImhDialableCharactersOnly
                        text: screen.controller.phone
                        onEdited: (value) => screen.controller.phone = value
                    }
                }
                SettingsGroup {
                    visible: screen.controller.hasTenant
                    title: qsTr("Organization")
                    InfoLine { label: qsTr("Company"); value: screen.controller.company }
                    InfoLine {
                        visible: screen.controller.domain.length > 0
                        label: qsTr("Domain")
                        value: screen.controller.domain
                    }
                }
                SettingsGroup {
                    visible: screen.controller.hasExtension
                    title: qsTr("Extension")
                    InfoLine { label: qsTr("Extension Number"); value: screen.controller.extensionNumber }
                    InfoLine {
                        label: qsTr("Voicemail")
                        value: screen.controller.voicemailEnabled ? qsTr("Enabled") : qsTr("Disabled")
                        valueColor: screen.controller.voicemailEnabled ? "#10B981" : "#94A3B8"
                    }
                    InfoLine {
                        label: qsTr("Do Not Disturb")
                        value: screen.controller.dndEnabled ? qsTr("Enabled") : qsTr("Disabled")
                        valueColor: screen.controller.dndEnabled ? "#EF4444" : "#94A3B8"
                    }
                }
                Item { Layout.preferredHeight: AppTheme.spacingXl }
            }
        }
    }

    FileDialog {
        id: photoDialog
        title: qsTr("Choose a profile photo")
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Images (*.png *.jpg *.jpeg *.gif *.webp)"), qsTr("All files (*)")]
        onAccepted: screen.controller.replacePhoto(selectedFile)
    }
}
