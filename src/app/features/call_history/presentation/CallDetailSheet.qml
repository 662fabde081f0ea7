import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallHistory
import Corvane.CallScreens
import Corvane.Shared

// The details of one call: avatar, name and number, the quick actions, the
// direction, time and duration, and the way to the contact.
CallSheet {
    id: sheet

    required property CallHistoryController controller
    property int row: -1
    property var call: ({})
    readonly property color tone: call.directionKind === "missed" ? AppTheme.error
                                  : (call.directionKind === "inbound" ? AppTheme.call : AppTheme.brandBlue)

    signal createContactRequested(int row)

    objectName: "callDetailSheet"
    onCloseClicked: close()

    function openFor(index) {
        row = index
        call = controller.details(index)
        open()
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: AppTheme.spacingSm

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: AppTheme.historyAvatarSize
            height: width
            radius: width / 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: AppTheme.brandGradientStart }
                GradientStop { position: 1; color: AppTheme.brandGradientEnd }
            }
            Label {
                anchors.centerIn: parent
                text: sheet.call.letter || ""
                color: "white"
                font.pixelSize: parent.width * 0.4
                font.weight: Font.DemiBold
            }
        }
        Label {
            objectName: "detailName"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: sheet.call.title || ""
            elide: Text.ElideRight
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.dialogTitleSize
            font.weight: Font.DemiBold
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: sheet.call.number || ""
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.bodySize
        }
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: AppTheme.spacingSm
        spacing: AppTheme.spacingXl
        Repeater {
            model: [
                { action: "call", label: qsTr("Call"), icon: "call" },
                { action: "message", label: qsTr("Message"), icon: "message" },
                { action: "video", label: qsTr("Video"), icon: "videocam" }
            ]
            delegate: RoundActionButton {
                required property var modelData
                objectName: "detailAction_" + modelData.action
                iconName: modelData.icon
                label: modelData.label
                diameter: AppTheme.historyQuickActionSize
                circleColor: Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.14)
                iconColor: AppTheme.brandBlue
                labelColor: AppTheme.textPrimary
                labelSize: AppTheme.listTileSubtitleSize
                onClicked: {
                    if (modelData.action === "call") {
                        sheet.close()
                        sheet.controller.makeCall(sheet.call.phoneNumber)
                    } else if (modelData.action === "message") {
                        sheet.close()
                        sheet.controller.openConversation(sheet.call.phoneNumber)
                    }
                }
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: AppTheme.spacingSm
        implicitHeight: facts.implicitHeight + 2 * AppTheme.spacingLg
        radius: AppTheme.cardRadius
        color: AppTheme.card
        border.width: AppTheme.cardBorderWidth
        border.color: AppTheme.cardBorder

        ColumnLayout {
            id: facts
            anchors.fill: parent
            anchors.margins: AppTheme.spacingLg
            spacing: AppTheme.spacingMd
            RowLayout {
                spacing: AppTheme.spacingSm
                VectorIcon {
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    name: sheet.call.directionKind === "outbound" ? "call_made" : "call_received"
                    color: sheet.tone
                }
                Label {
                    objectName: "detailDirection"
                    text: sheet.call.directionLine || ""
                    color: sheet.tone
                    font.pixelSize: AppTheme.bodySize
                    font.weight: Font.DemiBold
                }
            }
            RowLayout {
                spacing: AppTheme.spacingSm
                VectorIcon {
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    name: "history"
                    color: AppTheme.textSecondary
                }
                Label {
                    objectName: "detailTime"
                    text: sheet.call.dateTime || ""
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.bodySize
                }
            }
            RowLayout {
                visible: (sheet.call.duration || "").length > 0
                spacing: AppTheme.spacingSm
                VectorIcon {
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    name: "graphic_eq"
                    color: AppTheme.textSecondary
                }
                Label {
                    text: qsTr("Duration: %1").arg(sheet.call.duration || "")
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.bodySize
                }
            }
        }
    }

    SheetButton {
        objectName: "detailContactButton"
        Layout.fillWidth: true
        Layout.topMargin: AppTheme.spacingSm
        kind: "outlined"
        iconName: sheet.call.isContact ? "person" : "person_add"
        text: sheet.call.isContact ? qsTr("View Contact") : qsTr("Create Contact")
        onClicked: {
            const index = sheet.row
            const contactId = sheet.call.contactId
            sheet.close()
            if (sheet.call.isContact)
                sheet.controller.openContact(contactId)
            else
                sheet.createContactRequested(index)
        }
    }
}
