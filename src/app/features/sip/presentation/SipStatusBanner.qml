import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Telephony
import Corvane.Shared

// One line about the telephony connection, shown above a dial pad while the
// client is not registered: icon, label, the error text under it when there
// is one, and a trailing mark. Registered, it takes no space. It reacts to no
// click: the refresh icon is only a mark.
Item {
    id: banner

    // "disconnected", "connecting", "connected", "registered" or "error".
    property string status: "disconnected"
    property string errorText: ""
    readonly property string shownLabel: style.label
    readonly property bool errorShown: errorText.length > 0
    readonly property string trailing: style.trailing

    SipStatusStyle {
        id: style
        status: banner.status
    }

    visible: style.bannerVisible
    implicitWidth: visible ? row.implicitWidth + 24 : 0
    implicitHeight: visible ? row.implicitHeight + 16 : 0
    Accessible.role: Accessible.StaticText
    Accessible.name: errorShown ? shownLabel + ": " + errorText : shownLabel

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: style.background
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        VectorIcon {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Layout.alignment: Qt.AlignVCenter
            name: style.icon
            color: style.color
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: banner.shownLabel
                color: style.color
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: banner.errorShown
                text: banner.errorText
                color: style.color
                opacity: 0.85
                font.pixelSize: 12
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        VectorIcon {
            visible: banner.trailing === "refresh"
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            name: "refresh"
            color: style.color
        }
        BusyIndicator {
            visible: banner.trailing === "spinner"
            running: visible
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            padding: 0
            palette.dark: style.color
        }
    }
}
