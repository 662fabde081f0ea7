import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.Workspace
import Corvane.ContactScreens

// The selected contact: avatar, name, company, "Call", the actions on it
// (message, favourite, edit, delete) and the contact information.
Item {
    id: pane

    required property QtObject app
    required property WorkspaceController workspace
    required property MessageBarController messageBar
    readonly property var contact: workspace.contactDetail
    // The pane is built afresh for each contact.
    readonly property ContactDetailController actions: app.contactScreens.contact(pane, workspace.contactId)
    property ContactFormSheet formSheet: null

    Binding { target: pane.actions; property: "messageBar"; value: pane.messageBar }
    Connections {
        target: pane.actions
        function onDeleted() { pane.workspace.open("/contacts") }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: pane.contact.loading === true
        running: visible
    }
    Label {
        anchors.centerIn: parent
        visible: !pane.contact.loading && (pane.contact.error || "").length > 0
        text: pane.contact.error || ""
        color: AppTheme.error
    }

    ColumnLayout {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: AppTheme.spacingXxl
        width: Math.min(parent.width - 2 * AppTheme.spacingXl, AppTheme.dialerCardMaxWidth)
        visible: !pane.contact.loading && (pane.contact.error || "").length === 0 && pane.contact.name !== undefined
        spacing: AppTheme.spacingMd

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: AppTheme.detailAvatarSize
            height: width
            radius: width / 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: AppTheme.brandGradientStart }
                GradientStop { position: 1; color: AppTheme.brandGradientEnd }
            }
            Label {
                anchors.centerIn: parent
                text: pane.contact.initials || ""
                color: "white"
                font.pixelSize: AppTheme.detailAvatarSize * 0.36
                font.weight: Font.DemiBold
            }
        }
        Label {
            objectName: "contactDetailName"
            Layout.alignment: Qt.AlignHCenter
            text: pane.contact.name || ""
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.topBarTitleSize + 4
            font.weight: AppTheme.titleWeight
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            visible: (pane.contact.company || "").length > 0
            text: pane.contact.company || ""
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.bodySize
        }
        Button {
            id: callButton
            objectName: "contactCallButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: AppTheme.spacingSm
            text: qsTr("Call")
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: pane.workspace.callNumber(pane.contact.phone, pane.messageBar)
            leftPadding: AppTheme.spacingXl
            rightPadding: AppTheme.spacingXl
            contentItem: RowLayout {
                spacing: AppTheme.spacingSm
                VectorIcon { Layout.preferredWidth: 18; Layout.preferredHeight: 18; name: "call"; color: "white" }
                Label { text: callButton.text; color: "white"; font.pixelSize: AppTheme.buttonTextSize; font.weight: AppTheme.buttonTextWeight }
            }
            background: Rectangle {
                implicitHeight: AppTheme.buttonHeight
                radius: AppTheme.buttonRadius
                color: callButton.down ? Qt.darker(AppTheme.call, 1.1) : AppTheme.call
                border.width: callButton.visualFocus ? 2 : 0
                border.color: AppTheme.textPrimary
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: AppTheme.spacingMd
            spacing: AppTheme.spacingXl
            Repeater {
                model: [
                    { action: "message", label: qsTr("Message"), icon: "message" },
                    { action: "favorite", label: qsTr("Favorite"),
                      icon: pane.actions.contact.isFavorite ? "star" : "star_outline" },
                    { action: "edit", label: qsTr("Edit"), icon: "edit" },
                    { action: "delete", label: qsTr("Delete"), icon: "delete" }
                ]
                delegate: RoundActionButton {
                    required property var modelData
                    objectName: "contactAction_" + modelData.action
                    iconName: modelData.icon
                    label: modelData.label
                    enabled: pane.actions.status === "data"
                             && (!pane.actions.busy || modelData.action === "message" || modelData.action === "edit")
                    diameter: AppTheme.historyQuickActionSize
                    circleColor: modelData.action === "delete"
                                 ? Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, 0.14)
                                 : Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.14)
                    iconColor: modelData.action === "delete" ? AppTheme.error
                               : modelData.action === "favorite" ? AppTheme.favorite : AppTheme.brandBlue
                    labelColor: AppTheme.textPrimary
                    labelSize: AppTheme.listTileSubtitleSize
                    onClicked: {
                        if (modelData.action === "message") {
                            pane.actions.message(pane.contact.phone)
                        } else if (modelData.action === "favorite") {
                            pane.actions.toggleFavorite()
                        } else if (modelData.action === "edit") {
                            if (!pane.formSheet)
                                pane.formSheet = formComponent.createObject(pane)
                            pane.formSheet.openWith(pane.actions.editForm(pane.formSheet))
                        } else if (modelData.action === "delete") {
                            confirm.open()
                        }
                    }
                }
            }
        }
        InfoCard {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingLg
            title: qsTr("Contact Information")
            InfoRow {
                label: qsTr("Phone")
                value: pane.contact.phone || ""
                copyable: true
                onCopyRequested: (value) => pane.workspace.copyText(value)
            }
            InfoRow {
                visible: (pane.contact.email || "").length > 0
                label: qsTr("Email")
                value: pane.contact.email || ""
                copyable: true
                onCopyRequested: (value) => pane.workspace.copyText(value)
            }
        }
    }

    DeleteContactDialog {
        id: confirm
        parent: Overlay.overlay
        name: pane.contact.name || ""
        onConfirmed: pane.actions.deleteContact()
    }
    Component {
        id: formComponent
        ContactFormSheet { parent: Overlay.overlay }
    }
}
