// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import VeskTavrel

// The modal question before a process is ended. Only "Завершить" confirms;
// "Отмена", Escape and a click outside close it with nothing done.
Dialog {
    id: dialog

    property double pid: -1
    property string processName
    // Passed through untouched, so that only the process the dialog names is ended.
    property string startTime

    signal confirmed(double pid, string processName, string startTime)

    function ask(pid, processName, startTime) {
        dialog.pid = pid
        dialog.processName = processName
        dialog.startTime = startTime
        open()
    }

    objectName: "terminateDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(460, parent ? parent.width - 48 : 460)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 26
    topPadding: 24

    onAccepted: confirmed(pid, processName, startTime)

    Material.theme: Material.Dark
    Material.accent: Theme.accentViolet

    Overlay.modal: Rectangle {
        color: ThemeMath.at(Theme.surfaceContainerLowest, 0.62)
    }

    background: Rectangle {
        color: Theme.dialogFill
        radius: Theme.dialogRadius
        border.width: 1
        border.color: Theme.hairline
    }

    contentItem: ColumnLayout {
        spacing: 14

        MaterialIcon {
            name: "warning_amber"
            size: 34
            color: Theme.dangerRed
        }

        Text {
            text: "Завершить процесс?"
            textFormat: Text.PlainText
            color: Theme.lightText
            font.family: Theme.fontFamily
            font.pixelSize: 19
            font.weight: Font.DemiBold
        }

        Text {
            objectName: "terminateQuestion"
            Layout.fillWidth: true
            text: HomeTexts.terminateQuestion(dialog.processName, dialog.pid)
            textFormat: Text.PlainText
            color: Theme.softText
            font.family: Theme.fontFamily
            font.pixelSize: 14
            lineHeight: 1.2
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.topMargin: 8
            spacing: 10

            Item { Layout.fillWidth: true }

            Button {
                objectName: "dialogCancel"
                text: "Отмена"
                flat: true
                font.family: Theme.fontFamily
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.accentViolet
                onClicked: dialog.reject()
            }

            Button {
                id: confirmButton
                objectName: "dialogConfirm"
                text: "Завершить"
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.capitalization: Font.MixedCase
                onClicked: dialog.accept()

                contentItem: Text {
                    text: confirmButton.text
                    textFormat: Text.PlainText
                    font: confirmButton.font
                    color: Theme.darkRed
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }

                background: Rectangle {
                    implicitWidth: 112
                    implicitHeight: 38
                    radius: 10
                    color: confirmButton.down ? Qt.darker(Theme.dangerRed, 1.12)
                                              : confirmButton.hovered ? Qt.lighter(Theme.dangerRed, 1.06)
                                                                      : Theme.dangerRed
                }
            }
        }
    }
}
