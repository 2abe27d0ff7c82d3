// SPDX-License-Identifier: MIT
pragma ComponentBehavior: Bound
import QtQuick
import VeskTavrel

// "Другие порты этого процесса": a chip for each distinct port of the process.
Section {
    id: section
    objectName: "otherPortsSection"

    required property DetailsPresenter presenter

    visible: presenter.showOtherPorts
    title: "Другие порты этого процесса"

    Flow {
        width: parent.width
        spacing: 6

        Repeater {
            model: section.presenter.chips

            delegate: Rectangle {
                id: chip
                required property string modelData
                objectName: "portChip"
                width: chipText.implicitWidth + 16
                height: 24
                radius: 7
                color: Theme.surfaceContainerLowest
                border.width: 1
                border.color: Theme.hairline

                Text {
                    id: chipText
                    anchors.centerIn: parent
                    text: chip.modelData
                    textFormat: Text.PlainText
                    color: Theme.softText
                    font.family: Theme.monoFamily
                    font.pixelSize: 12
                }
            }
        }
    }
}
