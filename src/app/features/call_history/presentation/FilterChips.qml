import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallHistory
import Corvane.Shared

// The filter chips of a history view, in a row that scrolls sideways when it
// does not fit; the chosen one is highlighted.
Flickable {
    id: chips

    required property CallHistoryController controller

    implicitHeight: row.implicitHeight
    contentWidth: row.implicitWidth
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    interactive: contentWidth > width
    clip: true

    Row {
        id: row
        spacing: AppTheme.spacingSm

        Repeater {
            model: chips.controller.filters
            delegate: AbstractButton {
                id: chip
                required property var modelData
                readonly property bool selected: chips.controller.filter === modelData.value
                objectName: "filterChip_" + modelData.value
                text: modelData.label
                checkable: false
                focusPolicy: Qt.StrongFocus
                implicitHeight: label.implicitHeight + 2 * AppTheme.spacingSm
                implicitWidth: label.implicitWidth + 2 * AppTheme.spacingLg
                Accessible.role: Accessible.RadioButton
                Accessible.name: text
                Accessible.checked: selected
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: chips.controller.setFilter(modelData.value)

                background: Rectangle {
                    radius: AppTheme.chipRadius
                    color: chip.selected ? AppTheme.brandBlue : (chip.hovered ? AppTheme.chipSelected : AppTheme.chip)
                    border.width: chip.visualFocus ? 2 : 0
                    border.color: AppTheme.textPrimary
                }
                contentItem: Label {
                    id: label
                    text: chip.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: chip.selected ? AppTheme.onPrimary : AppTheme.textPrimary
                    font.pixelSize: AppTheme.chipLabelSize
                    font.weight: chip.selected ? AppTheme.chipSelectedLabelWeight : AppTheme.chipLabelWeight
                }
            }
        }
    }
}
