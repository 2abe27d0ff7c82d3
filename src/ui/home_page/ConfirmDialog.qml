// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import VeskTavrel

// The modal question before a destructive action: ending a process, closing a
// connection. Only the confirm button runs the action; "Отмена", Escape and a
// click outside close it with nothing done. Enter presses the focused button,
// and the focus starts on "Отмена".
Dialog {
    id: dialog

    property string icon: "warning_amber"
    property string heading
    property string question
    property string confirmLabel
    // Exactly one of the two runs, once: `action` if the user confirms,
    // `declineAction` (optional) if the dialog closes otherwise.
    property var action: null
    property var declineAction: null

    // Asks, and runs `action` if the user confirms, `declineAction` if not.
    function ask(icon, heading, question, confirmLabel, action, declineAction) {
        dialog.icon = icon
        dialog.heading = heading
        dialog.question = question
        dialog.confirmLabel = confirmLabel
        dialog.action = action
        dialog.declineAction = declineAction || null
        dialog.returnFocusTo = dialog.parent && dialog.parent.Window.window
                               ? dialog.parent.Window.window.activeFocusItem : null
        open()
    }

    // Where the keyboard was before the question; it goes back there.
    property Item returnFocusTo: null

    objectName: "confirmDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(460, parent ? parent.width - 48 : 460)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 26
    topPadding: 24

    onOpened: cancelButton.forceActiveFocus(Qt.TabFocusReason)
    onAccepted: {
        const run = action
        action = declineAction = null
        if (run)
            run()
    }
    onClosed: {
        const decline = action !== null ? declineAction : null
        action = declineAction = null
        if (decline)
            decline()
        if (returnFocusTo)
            returnFocusTo.forceActiveFocus()
        returnFocusTo = null
    }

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

    // Enter and Return press the focused button, as Space does.
    component DialogButton: Button {
        id: control
        font.family: Theme.fontFamily
        font.capitalization: Font.MixedCase
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        FocusRing {
            target: control.background
            shown: control.visualFocus
            radius: 13
        }
    }

    contentItem: ColumnLayout {
        spacing: 14

        MaterialIcon {
            name: dialog.icon
            size: 34
            color: Theme.dangerRed
        }

        Text {
            objectName: "confirmTitle"
            text: dialog.heading
            textFormat: Text.PlainText
            color: Theme.lightText
            font.family: Theme.fontFamily
            font.pixelSize: 19
            font.weight: Font.DemiBold
        }

        Text {
            objectName: "confirmText"
            Layout.fillWidth: true
            text: dialog.question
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

            DialogButton {
                id: cancelButton
                objectName: "dialogCancel"
                text: "Отмена"
                flat: true
                Material.foreground: Theme.accentViolet
                onClicked: dialog.reject()
            }

            DialogButton {
                id: confirmButton
                objectName: "dialogConfirm"
                text: dialog.confirmLabel
                font.weight: Font.DemiBold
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
