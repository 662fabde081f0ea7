import QtQuick
import Corvane.Shared

// The direction of a call: red missed, green received, blue placed, as an
// icon in a circle tinted with its colour.
Rectangle {
    id: mark

    /// "missed", "inbound" or "outbound".
    property string kind: "outbound"
    property real size: AppTheme.historyMarkSize
    readonly property color tone: kind === "missed" ? AppTheme.error : (kind === "inbound" ? AppTheme.call : AppTheme.brandBlue)

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    radius: size / 2
    color: Qt.rgba(tone.r, tone.g, tone.b, AppTheme.dark ? 0.22 : 0.12)
    Accessible.ignored: true

    VectorIcon {
        anchors.centerIn: parent
        width: mark.size * 0.52
        height: width
        name: mark.kind === "missed" ? "call_missed" : (mark.kind === "inbound" ? "call_received" : "call_made")
        color: mark.tone
    }
}
