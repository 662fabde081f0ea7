import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.ContactScreens
import Corvane.Shared

// The search sheet: one field, focused at once and pre-filled with the
// current search, "Clear" and "Search". Enter searches for the text as typed.
CallSheet {
    id: sheet

    required property ContactsController controller

    objectName: "contactSearchSheet"
    title: qsTr("Search contacts")
    titleIcon: "search"
    onCloseClicked: close()

    function openSheet() {
        field.text = controller.searchText
        open()
        field.inputItem.forceActiveFocus()
        field.inputItem.selectAll()
    }
    function submit(how) {
        controller.submitSearch(field.text, how)
        close()
    }

    SheetTextField {
        id: field
        objectName: "contactSearchField"
        Layout.fillWidth: true
        hint: qsTr("Search contacts")
        iconName: "search"
        clearable: true
        inputItem.inputMethodHints: Qt.ImhNone
        onCleared: field.text = ""
        onAccepted: sheet.submit("enter")
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: AppTheme.spacingSm
        spacing: AppTheme.spacingMd
        SheetButton {
            objectName: "contactSearchClear"
            Layout.fillWidth: true
            kind: "outlined"
            text: qsTr("Clear")
            onClicked: sheet.submit("clear")
        }
        SheetButton {
            objectName: "contactSearchButton"
            Layout.fillWidth: true
            text: qsTr("Search")
            iconName: "search"
            onClicked: sheet.submit("button")
        }
    }
}
