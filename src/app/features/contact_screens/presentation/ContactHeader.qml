import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.ContactScreens
import Corvane.Shared

// The top of a contact sheet: the round avatar, the name and the job line.
ColumnLayout {
    id: header

    property string initials
    property string photoUrl
    property string name
    property string subline
    property bool showPresence: false
    property color presenceColor: "transparent"

    Layout.fillWidth: true
    spacing: AppTheme.spacingSm

    PresenceAvatar {
        Layout.alignment: Qt.AlignHCenter
        size: AppTheme.historyAvatarSize
        gradient: true
        initials: header.initials
        photoUrl: header.photoUrl
        showPresence: header.showPresence
        presenceColor: header.presenceColor
    }
    Label {
        objectName: "contactSheetName"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: header.name.length > 0 ? header.name : qsTr("Unnamed contact")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.dialogTitleSize
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
    }
    Label {
        Layout.fillWidth: true
        visible: header.subline.length > 0
        horizontalAlignment: Text.AlignHCenter
        text: header.subline
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.bodySize
    }
}
