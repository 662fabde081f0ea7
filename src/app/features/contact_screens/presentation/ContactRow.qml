import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.ContactScreens
import Corvane.Shared

// One contact: avatar with initials, the name (with an amber star for a
// favourite), the company or number, and green call and blue message
// buttons. A click elsewhere opens the contact.
ItemDelegate {
    id: row

    required property int index
    required property string title
    required property string subtitle
    required property string initials
    required property string phoneNumber
    required property bool favorite
    property bool selected: false
    property bool showActions: true

    signal callRequested(string number)
    signal messageRequested(string number)
    signal opened(int row)

    implicitHeight: AppTheme.historyRowHeight
    leftPadding: AppTheme.spacingLg
    rightPadding: AppTheme.spacingLg
    focusPolicy: Qt.StrongFocus
    Accessible.name: title.length > 0 ? title : qsTr("Unnamed contact")
    Accessible.description: subtitle
    Accessible.onPressAction: clicked()
    onClicked: row.opened(row.index)

    background: Rectangle {
        radius: AppTheme.listTileRadius
        color: row.selected ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
               : row.down ? AppTheme.chipSelected : (row.hovered ? AppTheme.chip : "transparent")
        border.width: row.visualFocus ? 2 : 0
        border.color: AppTheme.brandBlue
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: AppTheme.spacingLg + AppTheme.listAvatarSize + AppTheme.spacingMd
            height: AppTheme.dividerThickness
            color: AppTheme.divider
        }
    }

    contentItem: RowLayout {
        spacing: AppTheme.spacingMd

        PresenceAvatar {
            initials: row.initials
            gradient: row.selected
        }
        ColumnLayout {
            // Takes what the buttons leave, however long the texts are.
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            Layout.minimumWidth: 0
            spacing: 2
            // The name, as wide as it is (elided when space is short), and
            // the star right after it.
            Item {
                Layout.fillWidth: true
                implicitHeight: nameLabel.implicitHeight
                Label {
                    id: nameLabel
                    width: Math.min(implicitWidth, parent.width - (star.visible ? star.width + AppTheme.spacingXs : 0))
                    horizontalAlignment: Text.AlignLeft
                    text: row.title.length > 0 ? row.title : qsTr("Unnamed contact")
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    color: row.title.length > 0 ? AppTheme.textPrimary : AppTheme.textSecondary
                    font.pixelSize: AppTheme.listTileTitleSize
                    font.weight: AppTheme.listTileTitleWeight
                }
                VectorIcon {
                    id: star
                    objectName: "favoriteStar"
                    visible: row.favorite
                    anchors.left: nameLabel.right
                    anchors.leftMargin: AppTheme.spacingXs
                    anchors.verticalCenter: nameLabel.verticalCenter
                    width: 16
                    height: 16
                    name: "star"
                    color: AppTheme.favorite
                }
            }
            Label {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                horizontalAlignment: Text.AlignLeft
                visible: text.length > 0
                text: row.subtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.listTileSubtitleSize
            }
        }
        ContactIconButton {
            objectName: "rowCallButton"
            visible: row.showActions && row.phoneNumber.length > 0
            iconName: "call"
            tip: qsTr("Call %1").arg(row.title)
            tone: AppTheme.call
            onClicked: row.callRequested(row.phoneNumber)
        }
        ContactIconButton {
            objectName: "rowMessageButton"
            visible: row.showActions && row.phoneNumber.length > 0
            iconName: "message"
            tip: qsTr("Message %1").arg(row.title)
            tone: AppTheme.brandBlue
            onClicked: row.messageRequested(row.phoneNumber)
        }
    }
}
