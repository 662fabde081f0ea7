import QtQuick
import QtQuick.Controls
import Corvane.Shared
import Corvane.AppShell
import Corvane.App

ApplicationWindow {
    id: window

    required property CorvaneApp app
    readonly property AppTheme theme: app.theme
    // Short messages for the user, shown at the bottom of the window.
    readonly property MessageBarController messageBar: MessageBarController {}

    title: app.title
    visible: false
    color: theme.scaffoldBackground

    // Plain controls take their colours from the theme.
    palette.window: theme.scaffoldBackground
    palette.windowText: theme.textPrimary
    palette.base: theme.fieldFill
    palette.alternateBase: theme.surfaceContainerHighest
    palette.text: theme.textPrimary
    palette.placeholderText: theme.fieldHint
    palette.button: theme.primary
    palette.buttonText: theme.onPrimary
    palette.brightText: theme.onPrimary
    palette.highlight: theme.primary
    palette.highlightedText: theme.onPrimary
    palette.light: theme.surface
    palette.midlight: theme.outlineVariant
    palette.mid: theme.outline
    palette.dark: theme.primaryContainer
    palette.shadow: theme.outline
    palette.toolTipBase: theme.snackBar
    palette.toolTipText: theme.onSnackBar
    palette.link: theme.primary

    DiagonalGradient {
        id: backdrop
        anchors.fill: parent
        startColor: window.theme.backgroundGradientStart
        endColor: window.theme.backgroundGradientEnd
    }

    RouterView {
        anchors.fill: parent
        app: window.app
        theme: window.theme
        backdrop: backdrop
        messageBar: window.messageBar
    }

    MessageBar {
        controller: window.messageBar
        theme: window.theme
    }
}
