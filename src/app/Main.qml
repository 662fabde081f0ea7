import QtQuick
import QtQuick.Controls
import Corvane.Shared
import Corvane.AppShell
import Corvane.App

ApplicationWindow {
    id: window

    required property CorvaneApp app
    // Short messages for the user, shown at the bottom of the window.
    readonly property MessageBarController messageBar: MessageBarController {}

    title: app.title
    visible: false
    color: AppTheme.scaffoldBackground

    // Plain controls take their colours from the theme.
    palette.window: AppTheme.scaffoldBackground
    palette.windowText: AppTheme.textPrimary
    palette.base: AppTheme.fieldFill
    palette.alternateBase: AppTheme.surfaceContainerHighest
    palette.text: AppTheme.textPrimary
    palette.placeholderText: AppTheme.fieldHint
    palette.button: AppTheme.primary
    palette.buttonText: AppTheme.onPrimary
    palette.brightText: AppTheme.onPrimary
    palette.highlight: AppTheme.primary
    palette.highlightedText: AppTheme.onPrimary
    palette.light: AppTheme.surface
    palette.midlight: AppTheme.outlineVariant
    palette.mid: AppTheme.outline
    // Busy indicators draw in this colour: the brand blue.
    palette.dark: AppTheme.primary
    palette.shadow: AppTheme.outline
    palette.toolTipBase: AppTheme.snackBar
    palette.toolTipText: AppTheme.onSnackBar
    palette.link: AppTheme.primary

    DiagonalGradient {
        id: backdrop
        anchors.fill: parent
        startColor: AppTheme.backgroundGradientStart
        endColor: AppTheme.backgroundGradientEnd
    }

    RouterView {
        anchors.fill: parent
        app: window.app
        backdrop: backdrop
        messageBar: window.messageBar
    }

    MessageBar {
        controller: window.messageBar
    }
}
