import QtQuick
import Corvane.Telephony
import Corvane.Shared

// Four bottom-aligned bars showing the telephony connection (not the call's
// quality): the first bars in the status colour, the rest faint.
Item {
    id: indicator

    // "disconnected", "connecting", "connected", "registered" or "error".
    property string status: "disconnected"
    property real size: 18

    SipStatusStyle {
        id: style
        status: indicator.status
        size: indicator.size
    }

    implicitWidth: bars.implicitWidth
    implicitHeight: size
    Accessible.role: Accessible.Indicator
    Accessible.name: qsTr("Connection %1").arg(indicator.status)

    Row {
        id: bars
        anchors.bottom: parent.bottom
        spacing: 2
        Repeater {
            model: style.barHeights.length
            Rectangle {
                required property int index
                y: indicator.size - height
                width: style.barWidth
                height: style.barHeights[index]
                radius: 1
                color: style.barColors[index]
            }
        }
    }
}
