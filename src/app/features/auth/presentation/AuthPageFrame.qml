import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Auth
import Corvane.Shared

// The frame of the password pages: a transparent top bar with a back arrow and
// centred content, at most 420 wide, in a frosted panel.
Item {
    id: frame

    required property Item backdrop
    property alias content: panel.child
    signal back()

    ToolButton {
        id: backButton
        x: AppTheme.spacingMd
        y: AppTheme.spacingMd
        contentItem: VectorIcon {
            implicitWidth: 22
            implicitHeight: 22
            name: "arrow_back"
            color: AppTheme.textPrimary
        }
        ToolTip.text: qsTr("Back")
        ToolTip.visible: hovered
        Accessible.name: ToolTip.text
        Accessible.onPressAction: clicked()
        onClicked: frame.back()
    }

    Flickable {
        anchors.fill: parent
        anchors.topMargin: backButton.height + AppTheme.spacingMd
        contentHeight: panel.implicitHeight + 2 * AppTheme.spacingXl
        boundsBehavior: Flickable.StopAtBounds

        LiquidGlassPanel {
            id: panel
            width: Math.min(420, frame.width - 2 * AppTheme.spacingXl)
            x: (frame.width - width) / 2
            y: Math.max(AppTheme.spacingXl, (frame.height - backButton.height - implicitHeight) / 2 - AppTheme.spacingXl)
            backdrop: frame.backdrop
            padding: AppTheme.glassForm.padding
            borderRadius: AppTheme.glassForm.borderRadius
            blur: AppTheme.glassForm.blur
            fillOpacity: AppTheme.glassForm.opacity
        }
    }
}
