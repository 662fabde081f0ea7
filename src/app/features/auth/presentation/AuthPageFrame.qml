import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Auth
import Corvane.Shared

// The frame of the password pages: a transparent top bar with a back arrow and
// centred content, at most 420 wide, in a frosted panel.
Item {
    id: frame

    required property AppTheme theme
    required property Item backdrop
    property alias content: panel.child
    signal back()

    ToolButton {
        id: backButton
        x: frame.theme.spacingMd
        y: frame.theme.spacingMd
        text: "\u2190"
        font.pixelSize: 22
        palette.buttonText: frame.theme.textPrimary
        ToolTip.text: "Back"
        ToolTip.visible: hovered
        Accessible.name: "Back"
        Accessible.onPressAction: clicked()
        onClicked: frame.back()
    }

    Flickable {
        anchors.fill: parent
        anchors.topMargin: backButton.height + frame.theme.spacingMd
        contentHeight: panel.implicitHeight + 2 * frame.theme.spacingXl
        boundsBehavior: Flickable.StopAtBounds

        LiquidGlassPanel {
            id: panel
            width: Math.min(420, frame.width - 2 * frame.theme.spacingXl)
            x: (frame.width - width) / 2
            y: Math.max(frame.theme.spacingXl, (frame.height - backButton.height - implicitHeight) / 2 - frame.theme.spacingXl)
            theme: frame.theme
            backdrop: frame.backdrop
            padding: frame.theme.glassForm.padding
            borderRadius: frame.theme.glassForm.borderRadius
            blur: frame.theme.glassForm.blur
            fillOpacity: frame.theme.glassForm.opacity
        }
    }
}
