import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// The files waiting to be sent: one 80 x 80 thumbnail each, with its size and
// a button to remove it.
ListView {
    id: strip

    /// Maps {path, url, name, extension, kind, sizeText}.
    required property var attachments
    signal removeRequested(int index)

    objectName: "attachmentStrip"
    orientation: ListView.Horizontal
    spacing: 8
    clip: true
    implicitHeight: 80 + AppTheme.spacingXs * 2
    model: attachments
    Accessible.role: Accessible.List
    Accessible.name: qsTr("Attachments")

    delegate: Item {
        id: thumb
        required property int index
        required property var modelData
        readonly property bool picture: modelData.kind === "image" && image.status !== Image.Error
        width: 80
        height: 80
        y: AppTheme.spacingXs

        Rectangle {
            anchors.fill: parent
            radius: 10
            color: AppTheme.chip
            border.width: 1
            border.color: AppTheme.cardBorder
            clip: true

            Image {
                id: image
                anchors.fill: parent
                visible: thumb.picture
                source: thumb.modelData.kind === "image" ? thumb.modelData.url : ""
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: 160
                sourceSize.height: 160
            }
            ColumnLayout {
                anchors.centerIn: parent
                visible: !thumb.picture
                spacing: 2
                VectorIcon {
                    Layout.alignment: Qt.AlignHCenter
                    width: 30
                    height: 30
                    name: thumb.modelData.kind === "pdf" ? "pdf" : thumb.modelData.kind === "video" ? "movie"
                          : thumb.modelData.kind === "audio" ? "audio_file" : "file"
                    color: AppTheme.textSecondary
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 72
                    text: thumb.modelData.extension
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: AppTheme.textSecondary
                }
            }
            Label {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 4
                visible: text.length > 0
                text: thumb.modelData.sizeText
                font.pixelSize: 10
                color: "white"
                leftPadding: 4
                rightPadding: 4
                background: Rectangle { radius: 4; color: Qt.rgba(0, 0, 0, 0.55) }
            }
        }

        RoundButton {
            objectName: "removeAttachment"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 2
            width: 24
            height: 24
            padding: 0
            Accessible.name: qsTr("Remove %1").arg(thumb.modelData.name)
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Remove")
            background: Rectangle { radius: 12; color: Qt.rgba(0, 0, 0, 0.6) }
            contentItem: Item {
                VectorIcon {
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    name: "close"
                    color: "white"
                }
            }
            onClicked: strip.removeRequested(thumb.index)
        }
    }
}
