import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallHistory
import Corvane.CallScreens
import Corvane.Shared

// A new contact from a call: personal or shared, first and last name and the
// number (pre-filled from the call). Closes itself once saved.
CallSheet {
    id: sheet

    required property CallHistoryController controller
    property AddContactFormController form: null

    objectName: "addContactSheet"
    title: qsTr("Add to Contacts")
    titleIcon: "person_add"
    busy: form ? form.saving : false
    onCloseClicked: close()

    function openFor(index) {
        form = controller.addContactForm(sheet, index)
        open()
        firstName.inputItem.forceActiveFocus()
    }

    Connections {
        target: sheet.form
        function onSaved() { sheet.close() }
    }

    // The contact type.
    Row {
        Layout.fillWidth: true
        spacing: 0
        Repeater {
            model: [
                { value: "personal", label: qsTr("Personal") },
                { value: "shared", label: qsTr("Shared") }
            ]
            delegate: AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: sheet.form && sheet.form.contactType === modelData.value
                objectName: "contactType_" + modelData.value
                width: (sheet.availableWidth) / 2
                implicitHeight: AppTheme.buttonHeight * 0.85
                text: modelData.label
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.RadioButton
                Accessible.name: text
                Accessible.checked: selected
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onSpacePressed: clicked()
                onClicked: if (sheet.form) sheet.form.contactType = modelData.value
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
        text: sheet.form ? sheet.form.firstName : ""
        errorText: sheet.form ? sheet.form.firstNameError : ""
        inputItem.inputMethodHints: Qt.ImhNone
        onEdited: (value) => { if (sheet.form) sheet.form.firstName = value }
    }
    SheetTextField {
        objectName: "lastNameField"
        Layout.fillWidth: true
        label: qsTr("Last Name")
        iconName: "person"
        text: sheet.form ? sheet.form.lastName : ""
        inputItem.inputMethodHints: Qt.ImhNone
        onEdited: (value) => { if (sheet.form) sheet.form.lastName = value }
    }
    SheetTextField {
        objectName: "phoneNumberField"
        Layout.fillWidth: true
        label: qsTr("Phone Number *")
        iconName: "call"
        text: sheet.form ? sheet.form.phoneNumber : ""
        errorText: sheet.form ? sheet.form.phoneNumberError : ""
        inputItem.inputMethodHints: Qt.ImhDialableCharactersOnly
        onEdited: (value) => { if (sheet.form) sheet.form.phoneNumber = value }
        onAccepted: if (sheet.form) sheet.form.save()
    }

    SheetButton {
        objectName: "saveContactButton"
        Layout.fillWidth: true
        Layout.topMargin: AppTheme.spacingSm
        text: qsTr("Save Contact")
        iconName: "check"
        enabled: sheet.form && !sheet.form.saving
        onClicked: sheet.form.save()
    }
}
