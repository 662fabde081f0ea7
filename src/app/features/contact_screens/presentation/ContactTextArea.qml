import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// A text of a few lines in a contact form (address, notes), under its label.
ColumnLayout {
    id: field

    property string label
    property int lines: 2
    property alias text: area.text
    property alias inputItem: area
    signal edited(string text)

    spacing: AppTheme.spacingXs

    Label {
        text: field.label
        color: AppTheme.textPrimary
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    TextArea {
        id: area
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(implicitHeight, field.lines * 22 + topPadding + bottomPadding)
        wrapMode: TextEdit.Wrap
        color: AppTheme.textPrimary
        selectByMouse: true
        leftPadding: 14
        rightPadding: 14
        topPadding: 12
        bottomPadding: 12
        font.pixelSize: 16
        Accessible.name: field.label
        // Tab moves on rather than typing a tab.
        KeyNavigation.priority: KeyNavigation.BeforeItem
        Keys.onTabPressed: (event) => { nextItemInFocusChain().forceActiveFocus(Qt.TabFocusReason) }
        Keys.onBacktabPressed: (event) => { nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason) }
        background: Rectangle {
            radius: AppTheme.fieldRadius
            color: AppTheme.fieldFill
            border.width: area.activeFocus ? AppTheme.fieldFocusBorderWidth : 0
            border.color: AppTheme.brandBlue
        }
        onTextChanged: if (activeFocus) field.edited(text)
    }
}
