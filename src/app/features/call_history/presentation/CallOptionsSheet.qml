import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallHistory
import Corvane.CallScreens
import Corvane.Shared

// What can be done with a call of the recent-calls column: call, send a
// message, and view the contact or add one.
CallSheet {
    id: sheet

    required property CallHistoryController controller
    property int row: -1
    property var call: ({})

    signal callRequested(string number)
    signal addContactRequested(int row)

    objectName: "callOptionsSheet"
    onCloseClicked: close()

    function openFor(index) {
        row = index
        call = controller.details(index)
        open()
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: AppTheme.spacingMd
        Rectangle {
            width: AppTheme.historyCompactMarkSize * 1.5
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
                font.pixelSize: parent.width * 0.42
                font.weight: Font.DemiBold
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "optionsName"
                Layout.fillWidth: true
                text: sheet.call.title || ""
                elide: Text.ElideRight
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.listTileTitleSize + 2
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                text: sheet.call.phoneNumber || ""
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.listTileSubtitleSize
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: AppTheme.dividerThickness
        color: AppTheme.divider
    }

    Repeater {
        model: [
            { action: "call", label: qsTr("Call"), icon: "call" },
            { action: "message", label: qsTr("Send message"), icon: "message" },
            sheet.call.isContact ? { action: "contact", label: qsTr("View contact"), icon: "person" }
                                 : { action: "add", label: qsTr("Add to Contacts"), icon: "person_add" }
        ]
        delegate: ItemDelegate {
            id: entry
            required property var modelData
            objectName: "optionsEntry_" + modelData.action
            Layout.fillWidth: true
            text: modelData.label
            Accessible.name: text
            onClicked: {
                const index = sheet.row
                const number = sheet.call.phoneNumber
                const contactId = sheet.call.contactId
                sheet.close()
                if (modelData.action === "call")
                    sheet.callRequested(number)
                else if (modelData.action === "message")
                    sheet.controller.openConversation(number)
                else if (modelData.action === "contact")
                    sheet.controller.openContact(contactId)
                else
                    sheet.addContactRequested(index)
            }
            background: Rectangle {
                radius: AppTheme.listTileRadius
                color: entry.hovered ? AppTheme.chip : "transparent"
                border.width: entry.visualFocus ? 2 : 0
                border.color: AppTheme.brandBlue
            }
            contentItem: RowLayout {
                spacing: AppTheme.spacingMd
                VectorIcon {
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    name: entry.modelData.icon
                    color: AppTheme.brandBlue
                }
                Label {
                    Layout.fillWidth: true
                    text: entry.text
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.bodySize
                }
            }
        }
    }
}
