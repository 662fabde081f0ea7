import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.ContactScreens
import Corvane.Shared

// A contact of the contacts page: avatar, name and job line; "Call",
// "Message", "Mail" and "Favorite"; the numbers, e-mail, address and notes
// (a click acts, a long press copies); "Edit Contact" and "Delete Contact".
CallSheet {
    id: sheet

    required property ContactsController controller
    property var contact: ({})
    readonly property bool hasEmail: (contact.email || "").length > 0

    signal editRequested(real contactId)

    objectName: "contactDetailsSheet"
    onCloseClicked: close()

    function openFor(tab, row) {
        contact = controller.contactAt(tab, row)
        if (contact.id === undefined)
            return
        open()
    }

    Connections {
        target: sheet.controller
        function onDeleted(id) { if (id === sheet.contact.id) sheet.close() }
        // A change saved meanwhile (the star) shows once the lists have it.
        function onChanged() {
            if (!sheet.visible || sheet.contact.id === undefined)
                return
            const fresh = sheet.controller.contactById(sheet.contact.id)
            if (fresh.id !== undefined)
                sheet.contact = fresh
        }
    }

    ContactHeader {
        initials: sheet.contact.initials || ""
        photoUrl: sheet.contact.photoUrl || ""
        name: sheet.contact.displayName || ""
        subline: sheet.contact.titleLine || ""
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: AppTheme.spacingSm
        spacing: AppTheme.spacingXl
        ContactQuickAction {
            objectName: "detailsCall"
            iconName: "call"
            label: qsTr("Call")
            onClicked: {
                sheet.close()
                sheet.controller.call(sheet.contact.phone)
            }
        }
        ContactQuickAction {
            objectName: "detailsMessage"
            iconName: "message"
            label: qsTr("Message")
            onClicked: {
                sheet.close()
                sheet.controller.message(sheet.contact.phone)
            }
        }
        ContactQuickAction {
            objectName: "detailsMail"
            visible: sheet.hasEmail
            iconName: "mail"
            label: qsTr("Mail")
            onClicked: sheet.controller.openMail(sheet.contact.email)
        }
        ContactQuickAction {
            objectName: "detailsFavorite"
            iconName: sheet.contact.isFavorite ? "star" : "star_outline"
            iconColor: AppTheme.favorite
            label: qsTr("Favorite")
            Accessible.description: sheet.contact.isFavorite ? qsTr("In favorites") : qsTr("Not in favorites")
            enabled: !sheet.controller.busy
            onClicked: sheet.controller.toggleFavorite(sheet.contact.id)
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: AppTheme.spacingSm
        spacing: 0
        ContactInfoRow {
            objectName: "infoPhone"
            name: qsTr("phone")
            value: sheet.contact.phone || ""
            iconName: "call"
            onActivated: { sheet.close(); sheet.controller.call(value) }
            onCopyRequested: sheet.controller.copy(qsTr("Phone"), value)
        }
        ContactInfoRow {
            objectName: "infoMobile"
            visible: (sheet.contact.mobile || "").length > 0
            name: qsTr("mobile")
            value: sheet.contact.mobile || ""
            iconName: "smartphone"
            onActivated: { sheet.close(); sheet.controller.call(value) }
            onCopyRequested: sheet.controller.copy(qsTr("Mobile"), value)
        }
        ContactInfoRow {
            objectName: "infoEmail"
            visible: sheet.hasEmail
            name: qsTr("email")
            value: sheet.contact.email || ""
            iconName: "mail"
            onActivated: sheet.controller.openMail(value)
            onCopyRequested: sheet.controller.copy(qsTr("Email"), value)
        }
        ContactInfoRow {
            objectName: "infoAddress"
            visible: (sheet.contact.address || "").length > 0
            name: qsTr("address")
            value: sheet.contact.address || ""
            iconName: "place"
            onActivated: sheet.controller.openMaps(value)
            onCopyRequested: sheet.controller.copy(qsTr("Address"), value)
        }
        ContactInfoRow {
            objectName: "infoNotes"
            visible: (sheet.contact.notes || "").length > 0
            name: qsTr("notes")
            value: sheet.contact.notes || ""
            iconName: "notes"
            actionable: false
            onCopyRequested: sheet.controller.copy(qsTr("Notes"), value)
        }
    }

    SheetButton {
        objectName: "editContactButton"
        Layout.fillWidth: true
        Layout.topMargin: AppTheme.spacingSm
        kind: "tonal"
        iconName: "edit"
        text: qsTr("Edit Contact")
        onClicked: {
            const id = sheet.contact.id
            sheet.close()
            sheet.editRequested(id)
        }
    }
    SheetButton {
        id: deleteButton
        objectName: "deleteContactButton"
        Layout.fillWidth: true
        kind: "outlined"
        iconName: "delete"
        text: qsTr("Delete Contact")
        enabled: !sheet.controller.busy
        onClicked: confirm.open()
    }

    DeleteContactDialog {
        id: confirm
        parent: Overlay.overlay
        name: sheet.contact.displayName || ""
        onConfirmed: sheet.controller.deleteContact(sheet.contact.id)
    }
}
