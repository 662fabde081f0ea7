import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.ContactScreens
import Corvane.Shared

// One colleague: avatar with a presence dot, the name, the extension and
// the presence icon and label; with an extension, call and message buttons,
// and a click opens the extension sheet. Without one the row does nothing.
ItemDelegate {
    id: row

    required property int index
    required property string name
    required property string initials
    required property string extension
    required property string presenceLabel
    required property color presenceColor
    required property string presenceIcon
    readonly property bool hasExtension: extension.length > 0

    signal callRequested(string number)
    signal messageRequested(string number)
    signal opened(int row)

    implicitHeight: Math.max(AppTheme.historyRowHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: AppTheme.spacingLg
    rightPadding: AppTheme.spacingLg
    focusPolicy: hasExtension ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: hasExtension
    Accessible.name: qsTr("%1, %2").arg(name).arg(presenceLabel)
    Accessible.description: hasExtension ? qsTr("Extension %1").arg(extension) : ""
    Accessible.onPressAction: clicked()
    onClicked: if (row.hasExtension) row.opened(row.index)

    background: Rectangle {
        radius: AppTheme.listTileRadius
        color: row.down && row.hasExtension ? AppTheme.chipSelected : (row.hovered ? AppTheme.chip : "transparent")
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
            showPresence: true
            presenceColor: row.presenceColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            Layout.minimumWidth: 0
            spacing: 2
            Label {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                horizontalAlignment: Text.AlignLeft
                text: row.name
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.listTileTitleSize
                font.weight: AppTheme.listTileTitleWeight
            }
            // The extension, then the presence; in a narrow pane the
            // presence moves to a line of its own rather than being cut.
            Flow {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSm
                Row {
                    visible: row.hasExtension
                    spacing: AppTheme.spacingXs
                    VectorIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        name: "dialpad"
                        color: AppTheme.textSecondary
                    }
                    Label {
                        text: qsTr("Ext. %1").arg(row.extension)
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.listTileSubtitleSize
                    }
                }
                Row {
                    spacing: AppTheme.spacingXs
                    VectorIcon {
                        objectName: "presenceIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        name: row.presenceIcon
                        color: row.presenceColor
                    }
                    Label {
                        objectName: "presenceLabel"
                        text: row.presenceLabel
                        color: row.presenceColor
                        font.pixelSize: AppTheme.listTileSubtitleSize
                        font.weight: Font.Medium
                    }
                }
            }
        }
        ContactIconButton {
            objectName: "memberCallButton"
            visible: row.hasExtension
            iconName: "call"
            tip: qsTr("Call %1").arg(row.name)
            tone: AppTheme.call
            onClicked: row.callRequested(row.extension)
        }
        ContactIconButton {
            objectName: "memberMessageButton"
            visible: row.hasExtension
            iconName: "message"
            tip: qsTr("Message %1").arg(row.name)
            tone: AppTheme.brandBlue
            onClicked: row.messageRequested(row.extension)
        }
    }
}
