import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// A card of a detail pane: a title over rows of label and value.
Rectangle {
    id: card

    property string title
    default property alias rows: body.data

    implicitHeight: body.implicitHeight + 2 * AppTheme.spacingLg
    radius: AppTheme.cardRadius
    color: AppTheme.card
    border.width: AppTheme.cardBorderWidth
    border.color: Qt.rgba(AppTheme.cardBorder.r, AppTheme.cardBorder.g, AppTheme.cardBorder.b, 0.5)

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLg
        spacing: AppTheme.spacingMd

        Label {
            Layout.fillWidth: true
            visible: card.title.length > 0
            text: card.title
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.listTileTitleSize + 1
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
        }
    }
}
