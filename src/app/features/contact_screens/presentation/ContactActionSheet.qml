import QtQuick
import QtQuick.Controls
import Corvane.ContactScreens
import Corvane.Shared

// How other views show a contact by id or create one from a number they
// have: place one where the sheets may open and call its functions.
Item {
    id: actions

    required property QtObject app
    property MessageBarController messageBar: Window.window && Window.window.messageBar ? Window.window.messageBar : null
    property var pendingSaved: null

    /// The read-only sheet of a contact.
    function showContactDetail(contactId) {
        const sheet = detailComponent.createObject(actions)
        sheet.detail = app.contactScreens.contact(sheet, contactId)
        sheet.closed.connect(() => sheet.destroy())
        sheet.open()
    }
    /// The quick form, pre-filled from the name (may be empty) and the
    /// number; `onSaved` runs after a successful save.
    function showCreateForm(name, number, onSaved) {
        const sheet = formComponent.createObject(actions)
        sheet.saved.connect((contactId) => { if (onSaved) onSaved(contactId) })
        sheet.closed.connect(() => sheet.destroy())
        sheet.openWith(app.contactScreens.quickForm(sheet, name || "", number || "", actions.messageBar))
    }

    Component {
        id: detailComponent
        ContactDetailSheet { parent: Overlay.overlay }
    }
    Component {
        id: formComponent
        ContactFormSheet { parent: Overlay.overlay }
    }
}
