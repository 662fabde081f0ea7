import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// A page's bar: an optional back button, the title, and actions at the right.
RowLayout {
    id: header

    property string title
    property bool showBack: true
    default property alias actions: actionSlot.data
    signal back()

    Layout.fillWidth: true
    spacing: AppTheme.spacingSm

    IconButton {
        objectName: "backButton"
        visible: header.showBack
        iconName: "arrow_back"
        tip: qsTr("Back")
        onClicked: header.back()
    }
    Label {
        Layout.fillWidth: true
        text: header.title
        elide: Text.ElideRight
        font.pixelSize: 26
        font.weight: Font.Bold
        color: AppTheme.textPrimary
        Accessible.role: Accessible.Heading
    }
    RowLayout {
        id: actionSlot
        spacing: AppTheme.spacingSm
    }
}
