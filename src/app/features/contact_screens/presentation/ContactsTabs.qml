import QtQuick
import QtQuick.Controls
import Corvane.Shared

// The tabs of the contacts views, aligned to the start and scrollable when
// narrow. `names` give the tabs' object names ("contactsTab_all", ...).
TabBar {
    id: tabs

    property var labels: []
    property var names: []

    background: Rectangle {
        color: "transparent"
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: AppTheme.dividerThickness
            color: AppTheme.divider
        }
    }

    Repeater {
        model: tabs.labels
        delegate: TabButton {
            id: tab
            required property string modelData
            required property int index
            objectName: "contactsTabButton_" + (tabs.names[index] || index)
            text: modelData
            width: Math.max(implicitWidth, label.implicitWidth + 2 * AppTheme.spacingLg)
            Accessible.name: text
            contentItem: Label {
                id: label
                text: tab.text
                horizontalAlignment: Text.AlignHCenter
                color: tab.checked ? AppTheme.brandBlue : AppTheme.textSecondary
                font.pixelSize: AppTheme.bodySize
                font.weight: tab.checked ? Font.DemiBold : Font.Normal
            }
            background: Item {
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 3
                    radius: 1.5
                    color: AppTheme.brandBlue
                    visible: tab.checked
                }
                Rectangle {
                    anchors.fill: parent
                    color: AppTheme.chip
                    opacity: tab.hovered ? 0.6 : 0
                    border.width: tab.visualFocus ? 2 : 0
                    border.color: AppTheme.brandBlue
                }
            }
        }
    }
}
