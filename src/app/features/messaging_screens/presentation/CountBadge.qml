import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// A small pill with a count (or a count and a word), optionally after an
// icon, tinted with a colour.
Rectangle {
    id: badge

    property string text
    property string icon
    property color tint: AppTheme.primary
    /// A solid pill with white text, for counts that must stand out.
    property bool filled: false

    implicitHeight: 20
    implicitWidth: Math.max(implicitHeight, content.implicitWidth + 2 * AppTheme.spacingSm)
    Layout.preferredHeight: implicitHeight
    Layout.preferredWidth: implicitWidth
    radius: height / 2
    color: filled ? tint : Qt.rgba(tint.r, tint.g, tint.b, AppTheme.dark ? 0.3 : 0.16)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    RowLayout {
        id: content
        anchors.centerIn: parent
        spacing: 3
        VectorIcon {
            visible: badge.icon.length > 0
            Layout.preferredWidth: 12
            Layout.preferredHeight: 12
            name: badge.icon
            color: badge.filled ? "white" : badge.tint
        }
        Label {
            text: badge.text
            color: badge.filled ? "white" : AppTheme.dark ? Qt.lighter(badge.tint, 1.35) : badge.tint
            font.pixelSize: 11
            font.weight: Font.Bold
        }
    }
}
