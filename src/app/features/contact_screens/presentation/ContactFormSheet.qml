import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.ContactScreens
import Corvane.Shared

// A contact form: the full one ("New Contact" / "Edit Contact", every
// field, "Cancel") or the quick one (the names, numbers, e-mail and company).
// Checked only on saving; a failed save keeps everything typed and shows why
// above the buttons. Closes itself once saved.
CallSheet {
    id: sheet

    property ContactFormController form: null
    readonly property bool full: form ? form.mode !== "quick" : true
    readonly property var fields: form ? form.fields : ({})
    readonly property var errors: form ? form.errors : ({})

    signal saved(real contactId)

    objectName: "contactFormSheet"
    title: form ? form.title : ""
    titleIcon: form && form.mode === "edit" ? "edit" : "person_add"
    busy: form ? form.saving : false
    onCloseClicked: close()

    /// Shows a form built for this sheet.
    function openWith(controller) {
        form = controller
        if (!form)
            return
        open()
        firstName.inputItem.forceActiveFocus()
    }

    Connections {
        target: sheet.form
        function onSaved(contactId) {
            sheet.close()
            sheet.saved(contactId)
        }
    }
    // A failed save: its reason, above the buttons, comes into view.
    onBusyChanged: {
        if (busy || !form || form.errorText.length === 0)
            return
        Qt.callLater(() => {
            const view = sheet.contentItem
            view.contentY = Math.max(0, view.contentHeight - view.height)
        })
    }

    // The contact type.
    Row {
        Layout.fillWidth: true
        spacing: 0
        Accessible.role: Accessible.RadioButton
        Repeater {
            model: [
                { value: "personal", label: qsTr("Personal") },
                { value: "shared", label: qsTr("Shared") }
            ]
            delegate: AbstractButton {
                id: segment
                required property var modelData
                readonly property bool selected: sheet.fields.type === modelData.value
                objectName: "contactType_" + modelData.value
                width: sheet.availableWidth / 2
                implicitHeight: AppTheme.buttonHeight * 0.85
                text: modelData.label
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.RadioButton
                Accessible.name: text
                Accessible.checked: selected
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onSpacePressed: clicked()
                onClicked: if (sheet.form) sheet.form.setField("type", modelData.value)
                background: Rectangle {
                    radius: AppTheme.buttonRadius
                    color: segment.selected ? AppTheme.brandBlue : AppTheme.fieldFill
                    border.width: segment.visualFocus ? 2 : 1
                    border.color: segment.visualFocus ? AppTheme.textPrimary : AppTheme.outlineVariant
                }
                contentItem: Label {
                    text: segment.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: segment.selected ? AppTheme.onPrimary : AppTheme.textPrimary
                    font.pixelSize: AppTheme.bodySize
                    font.weight: segment.selected ? Font.DemiBold : Font.Normal
                }
            }
        }
    }

    SheetTextField {
        id: firstName
        objectName: "firstNameField"
        Layout.fillWidth: true
        label: qsTr("First Name *")
        iconName: "person"
        text: sheet.fields.firstName || ""
        errorText: sheet.errors.firstName || ""
        inputItem.inputMethodHints: Qt.ImhNone
        onEdited: (value) => sheet.form.setField("firstName", value)
    }
    SheetTextField {
        objectName: "lastNameField"
        Layout.fillWidth: true
        label: qsTr("Last Name")
        iconName: "person"
        text: sheet.fields.lastName || ""
        inputItem.inputMethodHints: Qt.ImhNone
        onEdited: (value) => sheet.form.setField("lastName", value)
    }
    SheetTextField {
        objectName: "phoneNumberField"
        Layout.fillWidth: true
        label: qsTr("Phone Number *")
        iconName: "call"
        text: sheet.fields.phoneNumber || ""
        errorText: sheet.errors.phoneNumber || ""
        inputItem.inputMethodHints: Qt.ImhDialableCharactersOnly
        onEdited: (value) => sheet.form.setField("phoneNumber", value)
    }
    SheetTextField {
        objectName: "mobileNumberField"
        Layout.fillWidth: true
        label: qsTr("Mobile Number")
        iconName: "smartphone"
        text: sheet.fields.mobileNumber || ""
        inputItem.inputMethodHints: Qt.ImhDialableCharactersOnly
        onEdited: (value) => sheet.form.setField("mobileNumber", value)
    }
    SheetTextField {
        objectName: "emailField"
        Layout.fillWidth: true
        label: qsTr("Email")
        iconName: "mail"
        text: sheet.fields.email || ""
        inputItem.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        onEdited: (value) => sheet.form.setField("email", value)
    }
    SheetTextField {
        objectName: "companyField"
        Layout.fillWidth: true
        label: qsTr("Company")
        iconName: "business"
        text: sheet.fields.company || ""
        inputItem.inputMethodHints: Qt.ImhNone
        onEdited: (value) => sheet.form.setField("company", value)
    }
    SheetTextField {
        objectName: "jobTitleField"
        visible: sheet.full
        Layout.fillWidth: true
        label: qsTr("Job Title")
        iconName: "business"
        text: sheet.fields.title || ""
        inputItem.inputMethodHints: Qt.ImhNone
        onEdited: (value) => sheet.form.setField("title", value)
    }
    ContactTextArea {
        objectName: "addressField"
        visible: sheet.full
        Layout.fillWidth: true
        label: qsTr("Address")
        lines: 2
        text: sheet.fields.address || ""
        onEdited: (value) => sheet.form.setField("address", value)
    }
    ContactTextArea {
        objectName: "notesField"
        visible: sheet.full
        Layout.fillWidth: true
        label: qsTr("Notes")
        lines: 3
        text: sheet.fields.notes || ""
        onEdited: (value) => sheet.form.setField("notes", value)
    }

    // "Add to Favorites".
    RowLayout {
        Layout.fillWidth: true
        spacing: AppTheme.spacingMd
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: qsTr("Add to Favorites")
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.bodySize
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Quick access from favorites list")
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.listTileSubtitleSize
                wrapMode: Text.WordWrap
            }
        }
        Switch {
            objectName: "favoriteSwitch"
            checked: sheet.fields.isFavorite === true
            Accessible.name: qsTr("Add to Favorites")
            onToggled: sheet.form.setField("isFavorite", checked)
        }
    }

    Label {
        objectName: "formErrorText"
        Layout.fillWidth: true
        visible: text.length > 0
        text: sheet.form ? sheet.form.errorText : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppTheme.error
        font.pixelSize: AppTheme.bodySize
        Accessible.role: Accessible.AlertMessage
    }

    SheetButton {
        objectName: "saveContactButton"
        Layout.fillWidth: true
        Layout.topMargin: AppTheme.spacingSm
        text: sheet.busy ? "" : (sheet.form ? sheet.form.saveLabel : "")
        Accessible.name: sheet.form ? sheet.form.saveLabel : ""
        iconName: sheet.busy ? "" : "check"
        enabled: sheet.form !== null && !sheet.busy
        onClicked: sheet.form.save()
        BusyIndicator {
            anchors.centerIn: parent
            width: 28
            height: 28
            visible: sheet.busy
            running: visible
        }
    }
    SheetButton {
        objectName: "cancelContactButton"
        visible: sheet.full
        Layout.fillWidth: true
        kind: "outlined"
        text: qsTr("Cancel")
        enabled: !sheet.busy
        onClicked: sheet.close()
    }
}
