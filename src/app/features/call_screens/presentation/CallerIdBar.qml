import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// "My Caller ID:" with the tenant's messaging numbers to choose from, and the
// connection-quality bars at the right end.
RowLayout {
    id: bar

    required property PhoneController controller
    // The connection-quality bars go here.
    property alias trailing: trailingSlot.data

    spacing: AppTheme.spacingMd

    Label {
        text: qsTr("My Caller ID:")
        color: AppTheme.textSecondary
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
        Accessible.name: qsTr("My Caller ID")
        palette.button: AppTheme.fieldFill
        palette.buttonText: AppTheme.textPrimary
        font.pixelSize: 14
        background: Rectangle {
            implicitHeight: 40
            radius: AppTheme.buttonRadius
            color: choice.hovered ? AppTheme.chipSelected : AppTheme.fieldFill
            border.width: choice.visualFocus ? 2 : 0
            border.color: AppTheme.brandBlue
        }
        contentItem: Label {
            leftPadding: 12
            text: choice.displayText
            color: AppTheme.textPrimary
            font.pixelSize: 14
            font.weight: Font.Medium
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
    Label {
        visible: bar.controller.callerIds.length === 0
        text: qsTr("No phone numbers available")
        color: AppTheme.textSecondary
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
