import QtQuick
import QtQuick.Controls
import Corvane.Shared

// The two tabs of the history views: "Calls" and "Voicemail".
TabBar {
    id: tabs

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
        model: [qsTr("Calls"), qsTr("Voicemail")]
        delegate: TabButton {
            id: tab
            required property string modelData
            required property int index
            objectName: index === 0 ? "callsTab" : "voicemailTab"
            text: modelData
            Accessible.name: text
            contentItem: Label {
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
