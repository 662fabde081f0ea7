import QtQuick
import QtQuick.Controls
import Corvane.Shared

// A quick action of a contact sheet: a tinted round icon with its label.
RoundActionButton {
    diameter: AppTheme.historyQuickActionSize
    circleColor: Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.14)
    iconColor: AppTheme.brandBlue
    labelColor: AppTheme.textPrimary
    labelSize: AppTheme.listTileSubtitleSize
}
