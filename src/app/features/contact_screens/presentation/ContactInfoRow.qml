import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// An information row of a contact sheet: an icon, a small name above the
// value. A click acts on it (when it can); a long press, its copy button or
// Ctrl+C on the focused row copies it.
ItemDelegate {
    id: row

    property string name
    property string value
    property string iconName
    property bool actionable: true
    property bool copyable: true

    signal activated()
    signal copyRequested()

    Layout.fillWidth: true
    leftPadding: AppTheme.spacingMd
    rightPadding: AppTheme.spacingMd
    topPadding: AppTheme.spacingSm
    bottomPadding: AppTheme.spacingSm
    focusPolicy: actionable || copyable ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: actionable || copyable
    Accessible.name: name + ": " + value
    Accessible.description: copyable ? qsTr("Long press to copy") : ""
    Accessible.onPressAction: clicked()
    onClicked: if (row.actionable) row.activated()
    onPressAndHold: if (row.copyable) row.copyRequested()
    Keys.onPressed: (event) => {
        if (row.copyable && ((event.key === Qt.Key_C && (event.modifiers & Qt.ControlModifier))
                             || event.key === Qt.Key_Menu)) {
            row.copyRequested()
            event.accepted = true
        }
    }

    background: Rectangle {
        radius: AppTheme.listTileRadius
        color: row.down ? AppTheme.chipSelected : (row.hovered ? AppTheme.chip : "transparent")
        border.width: row.visualFocus ? 2 : 0
        border.color: AppTheme.brandBlue
    }

    contentItem: RowLayout {
        spacing: AppTheme.spacingMd
        VectorIcon {
            visible: row.iconName.length > 0
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 10
            name: row.iconName
            color: row.actionable ? AppTheme.brandBlue : AppTheme.textSecondary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: row.name
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.listTileSubtitleSize - 1
            }
            Label {
                Layout.fillWidth: true
                text: row.value
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 6
                elide: Text.ElideRight
                color: row.actionable ? AppTheme.brandBlue : AppTheme.textPrimary
                font.pixelSize: AppTheme.bodySize
            }
        }
        AbstractButton {
            id: copy
            objectName: "copyButton"
            visible: row.copyable
            implicitWidth: 32
            implicitHeight: 32
            focusPolicy: Qt.StrongFocus
            ToolTip.text: qsTr("Copy %1").arg(row.name)
            ToolTip.visible: hovered || visualFocus
            ToolTip.delay: 400
            Accessible.role: Accessible.Button
            Accessible.name: ToolTip.text
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onSpacePressed: clicked()
            onClicked: row.copyRequested()
            opacity: row.hovered || copy.hovered || copy.visualFocus || row.visualFocus ? 1 : 0.45
            contentItem: Item {
                VectorIcon { anchors.centerIn: parent; width: 18; height: 18; name: "content_copy"; color: AppTheme.textSecondary }
            }
            background: Rectangle {
                radius: width / 2
                color: copy.hovered ? AppTheme.chip : "transparent"
                border.width: copy.visualFocus ? 2 : 0
                border.color: AppTheme.brandBlue
            }
        }
    }
}
