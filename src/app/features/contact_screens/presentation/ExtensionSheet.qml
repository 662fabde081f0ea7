import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.ContactScreens
import Corvane.Shared

// A colleague's extension: avatar with a presence dot, the name and the
// presence, "Call" and "Message", the extension (a click calls it) and the
// e-mail address when there is one.
CallSheet {
    id: sheet

    required property ContactsController controller
    property var member: ({})

    objectName: "extensionSheet"
    onCloseClicked: close()

    function openFor(row) {
        member = controller.memberAt(row)
        if ((member.extension || "").length === 0)
            return
        open()
    }

    ContactHeader {
        initials: sheet.member.initials || ""
        name: sheet.member.name || ""
        showPresence: true
        presenceColor: sheet.member.presenceColor || "transparent"
    }
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: AppTheme.spacingXs
        VectorIcon {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            name: sheet.member.presenceIcon || ""
            color: sheet.member.presenceColor || AppTheme.textSecondary
        }
        Label {
            objectName: "extensionPresence"
            text: sheet.member.presenceLabel || ""
            color: sheet.member.presenceColor || AppTheme.textSecondary
            font.pixelSize: AppTheme.bodySize
            font.weight: Font.Medium
        }
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: AppTheme.spacingSm
        spacing: AppTheme.spacingXl
        ContactQuickAction {
            objectName: "extensionCall"
            iconName: "call"
            label: qsTr("Call")
            onClicked: {
                sheet.close()
                sheet.controller.call(sheet.member.extension)
            }
        }
        ContactQuickAction {
            objectName: "extensionMessage"
            iconName: "message"
            label: qsTr("Message")
            onClicked: {
                sheet.close()
                sheet.controller.message(sheet.member.extension)
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: AppTheme.spacingSm
        spacing: 0
        ContactInfoRow {
            objectName: "extensionNumber"
            name: qsTr("extension")
            value: sheet.member.extension || ""
            iconName: "dialpad"
            copyable: false
            onActivated: { sheet.close(); sheet.controller.call(value) }
        }
        ContactInfoRow {
            visible: (sheet.member.email || "").length > 0
            name: qsTr("email")
            value: sheet.member.email || ""
            iconName: "mail"
            actionable: false
            copyable: false
        }
    }
}
