import QtQuick
import Corvane.Shared

// Placeholder rows while the first page loads: a round mark and two bars
// each, under a light band that sweeps across every 1500 ms.
Item {
    id: skeleton

    property int count: 10
    property real rowHeight: AppTheme.historyRowHeight
    property real markSize: AppTheme.historyMarkSize
    readonly property color bone: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.07)

    clip: true
    Accessible.role: Accessible.Indicator
    Accessible.name: qsTr("Loading calls")

    Column {
        id: rows
        width: parent.width
        Repeater {
            model: skeleton.count
            delegate: Item {
                id: placeholderRow
                required property int index
                width: rows.width
                height: skeleton.rowHeight
                Rectangle {
                    id: dot
                    anchors.left: parent.left
                    anchors.leftMargin: AppTheme.spacingLg
                    anchors.verticalCenter: parent.verticalCenter
                    width: skeleton.markSize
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
                        width: Math.max(0, (rows.width - dot.width) * (placeholderRow.index % 3 === 0 ? 0.5 : 0.62))
                        height: 12
                        radius: 6
                        color: skeleton.bone
                    }
                    Rectangle {
                        width: Math.max(0, (rows.width - dot.width) * 0.34)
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
