import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.SettingsScreens

// A legal document: its sections as plain text, or an error with a way to
// read it on the web.
Item {
    id: screen

    required property QtObject app
    /// "terms" or "privacy".
    property string document: "terms"
    readonly property LegalController controller: app.settingsScreens.legal(screen, document)
    signal back()

    objectName: "legalScreen"
    Component.onCompleted: controller.load()
    Keys.onEscapePressed: back()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingXl
        spacing: AppTheme.spacingLg

        PageHeader {
            title: qsTr(screen.controller.title)
            onBack: screen.back()
            IconButton {
                objectName: "openInBrowserButton"
                iconName: "open_in_new"
                tip: qsTr("Open in browser")
                onClicked: screen.controller.openInBrowser()
            }
        }

        BusyIndicator {
            Layout.alignment: Qt.AlignCenter
            Layout.fillHeight: true
            visible: screen.controller.loading
            running: visible
        }

        ColumnLayout {
            objectName: "legalError"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !screen.controller.loading && screen.controller.error.length > 0
            spacing: AppTheme.spacingMd
            Item { Layout.fillHeight: true }
            VectorIcon {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: AppTheme.emptyStateIconSize
                Layout.preferredHeight: AppTheme.emptyStateIconSize
                name: "cloud_off"
                color: AppTheme.textSecondary
            }
            Label {
                objectName: "legalErrorText"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 420
                text: qsTr(screen.controller.error)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.bodySize + 1
            }
            DialogButton {
                objectName: "legalOpenButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Open in Browser")
                onClicked: screen.controller.openInBrowser()
            }
            DialogButton {
                objectName: "legalRetryButton"
                Layout.alignment: Qt.AlignHCenter
                kind: "outlined"
                text: qsTr("Retry")
                onClicked: screen.controller.load()
            }
            Item { Layout.fillHeight: true }
        }

        ScrollView {
            id: scroller
            objectName: "legalContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !screen.controller.loading && screen.controller.error.length === 0
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: Math.min(scroller.availableWidth - AppTheme.spacingLg, 680)
                spacing: AppTheme.spacingMd

                Label {
                    text: "Corvane"
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: AppTheme.primary
                }
                Label {
                    visible: screen.controller.updatedAt.length > 0
                    text: qsTr("Last Updated: %1").arg(screen.controller.updatedAt)
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.listTileSubtitleSize
                    font.italic: true
                }
                Repeater {
                    model: screen.controller.sections
                    delegate: ColumnLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.topMargin: AppTheme.spacingMd
                        spacing: AppTheme.spacingSm
                        Label {
                            Layout.fillWidth: true
                            text: modelData.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: AppTheme.textPrimary
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                            Accessible.role: Accessible.Heading
                        }
                        Label {
                            Layout.fillWidth: true
                            text: modelData.content
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.bodySize + 1
                            lineHeight: 1.35
                        }
                    }
                }
                Item { Layout.preferredHeight: AppTheme.spacingXl }
            }
        }
    }
}
