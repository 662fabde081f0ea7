import QtQuick
import Corvane.Shared

// Placeholder rows while a list loads: a round mark and two bars each,
// under a light band that sweeps across.
Item {
    id: skeleton

    property int count: 8
    readonly property color bone: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.07)

    clip: true
    Accessible.role: Accessible.Indicator
    Accessible.name: qsTr("Loading contacts")

    Column {
        id: rows
        width: parent.width
        Repeater {
            model: skeleton.count
            delegate: Item {
                id: placeholderRow
                required property int index
                width: rows.width
                height: AppTheme.historyRowHeight
                Rectangle {
                    id: dot
                    anchors.left: parent.left
                    anchors.leftMargin: AppTheme.spacingLg
                    anchors.verticalCenter: parent.verticalCenter
                    width: AppTheme.listAvatarSize
                    height: width
                    radius: width / 2
                    color: skeleton.bone
                }
                Column {
                    anchors.left: dot.right
                    anchors.leftMargin: AppTheme.spacingMd
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: AppTheme.spacingSm
                    Rectangle {
                        width: Math.max(0, (rows.width - dot.width) * (placeholderRow.index % 3 === 0 ? 0.45 : 0.58))
                        height: 12
                        radius: 6
                        color: skeleton.bone
                    }
                    Rectangle {
                        width: Math.max(0, (rows.width - dot.width) * 0.3)
                        height: 10
                        radius: 5
                        color: skeleton.bone
                    }
                }
            }
        }
    }

    Rectangle {
        id: band
        width: skeleton.width * 0.5
        height: skeleton.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.5; color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(1, 1, 1, 0.55) }
            GradientStop { position: 1; color: "transparent" }
        }
        NumberAnimation on x {
            from: -band.width
            to: skeleton.width
            duration: 1500
            loops: Animation.Infinite
            running: skeleton.visible
        }
    }
}
