import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.Workspace

// The selected contact: avatar, name, company, "Call", and the contact information.
Item {
    id: pane

    required property WorkspaceController workspace
    required property MessageBarController messageBar
    readonly property var contact: workspace.contactDetail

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
}
