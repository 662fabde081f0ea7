import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// "My Caller ID:" with the tenant's messaging numbers to choose from, and the
// connection-quality bars at the right end.
RowLayout {
    id: bar

    required property AppTheme theme
    required property PhoneController controller
    // The connection-quality bars go here.
    property alias trailing: trailingSlot.data

    spacing: theme.spacingMd

    Label {
        text: "My Caller ID:"
        color: bar.theme.textSecondary
        font.pixelSize: 14
        font.weight: Font.Medium
    }
    ComboBox {
        id: choice
        objectName: "callerIdChoice"
        visible: bar.controller.callerIds.length > 0
        Layout.preferredWidth: 220
        model: bar.controller.callerIds
        currentIndex: bar.controller.callerIdIndex
        onActivated: (index) => bar.controller.selectCallerId(index)
        Accessible.name: "My Caller ID"
        palette.button: bar.theme.fieldFill
        palette.buttonText: bar.theme.textPrimary
        font.pixelSize: 14
        background: Rectangle {
            implicitHeight: 40
            radius: bar.theme.buttonRadius
            color: choice.hovered ? bar.theme.chipSelected : bar.theme.fieldFill
            border.width: choice.visualFocus ? 2 : 0
            border.color: bar.theme.brandBlue
        }
        contentItem: Label {
            leftPadding: 12
            text: choice.displayText
            color: bar.theme.textPrimary
            font.pixelSize: 14
            font.weight: Font.Medium
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
    Label {
        visible: bar.controller.callerIds.length === 0
        text: "No phone numbers available"
        color: bar.theme.textSecondary
        font.pixelSize: 14
        font.italic: true
    }
    Item { Layout.fillWidth: true }
    Item {
        id: trailingSlot
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
