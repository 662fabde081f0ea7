import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.ContactScreens
import Corvane.Shared

// A contact by id, read only: a spinner while it loads, "Failed to load
// contact" with the reason, or the avatar, name, job line, type chip and
// the contact's numbers, e-mail, address and notes, with "Close".
CallSheet {
    id: sheet

    property ContactDetailController detail: null
    readonly property var contact: detail ? detail.contact : ({})

    objectName: "contactDetailSheet"
    onCloseClicked: close()

    BusyIndicator {
        Layout.alignment: Qt.AlignHCenter
        visible: sheet.detail !== null && sheet.detail.status === "loading"
        running: visible
        Accessible.name: qsTr("Loading contact")
    }
    ColumnLayout {
        objectName: "contactDetailError"
        Layout.fillWidth: true
        visible: sheet.detail !== null && sheet.detail.status === "error"
        spacing: AppTheme.spacingSm
        VectorIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            name: "error"
            color: AppTheme.error
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Failed to load contact")
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.titleSize
            font.weight: AppTheme.titleWeight
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: sheet.detail ? sheet.detail.errorText : ""
            wrapMode: Text.Wrap
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.bodySize
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        visible: sheet.detail !== null && sheet.detail.status === "data"
        spacing: AppTheme.spacingSm
        ContactHeader {
            initials: sheet.contact.initials || ""
            photoUrl: sheet.contact.photoUrl || ""
            name: sheet.contact.displayName || ""
            subline: sheet.contact.titleLine || ""
        }
        Rectangle {
            objectName: "contactTypeChip"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: chipLabel.implicitWidth + 2 * AppTheme.spacingMd
            implicitHeight: chipLabel.implicitHeight + AppTheme.spacingSm
            radius: height / 2
            color: AppTheme.chip
            Label {
                id: chipLabel
                anchors.centerIn: parent
                text: sheet.contact.type === "shared" ? qsTr("Shared") : qsTr("Personal")
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.chipLabelSize
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingSm
            implicitHeight: AppTheme.dividerThickness
            color: AppTheme.divider
        }
        Repeater {
            model: [
                { key: "phone", name: qsTr("Phone"), icon: "call" },
                { key: "mobile", name: qsTr("Mobile"), icon: "smartphone" },
                { key: "email", name: qsTr("Email"), icon: "mail" },
                { key: "address", name: qsTr("Address"), icon: "place" },
                { key: "notes", name: qsTr("Notes"), icon: "notes" }
            ]
            delegate: ContactInfoRow {
                required property var modelData
                visible: (sheet.contact[modelData.key] || "").length > 0
                name: modelData.name
                value: sheet.contact[modelData.key] || ""
                iconName: modelData.icon
                actionable: false
                copyable: false
            }
        }
    }
    SheetButton {
        objectName: "contactDetailClose"
        Layout.fillWidth: true
        Layout.topMargin: AppTheme.spacingSm
        kind: "outlined"
        text: qsTr("Close")
        onClicked: sheet.close()
    }
}
