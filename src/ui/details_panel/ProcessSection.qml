// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// "Процесс": what was read of the socket's process, or, where its owner
// cannot be seen, why not.
Section {
    id: section

    required property DetailsPresenter presenter
    required property ValueMenu valueMenu

    title: "Процесс"

    // Sockets without a visible owner have no process to describe.
    Field {
        objectName: "ownerField"
        visible: !section.presenter.ownerKnown
        width: parent.width
        contextMenu: section.valueMenu
        label: "Владелец"
        value: section.presenter.ownerNote
        multiline: true
    }
    Field {
        objectName: "pathField"
        visible: section.presenter.ownerKnown
        width: parent.width
        contextMenu: section.valueMenu
        label: "Путь"
        value: section.presenter.pathText
        note: section.presenter.pathNote
        mono: true
        multiline: true
    }
    Field {
        objectName: "commandLineField"
        visible: section.presenter.ownerKnown
        width: parent.width
        contextMenu: section.valueMenu
        label: "Командная строка"
        value: section.presenter.commandLine
        mono: true
        multiline: true
    }
    Field {
        visible: section.presenter.ownerKnown
        width: parent.width
        contextMenu: section.valueMenu
        label: "Пользователь"
        value: section.presenter.user
    }
    Field {
        visible: section.presenter.ownerKnown
        width: parent.width
        contextMenu: section.valueMenu
        label: "Запущен"
        value: section.presenter.startedText
    }
    Field {
        objectName: "processTrafficField"
        visible: section.presenter.ownerKnown && section.presenter.processTrafficText.length > 0
        width: parent.width
        contextMenu: section.valueMenu
        label: "Трафик процесса"
        value: section.presenter.processTrafficText
        multiline: true
    }
    Field {
        visible: section.presenter.ownerKnown
        width: parent.width
        contextMenu: section.valueMenu
        label: "Родительский процесс"
        value: section.presenter.parentText
    }
    Field {
        objectName: "servicesField"
        visible: section.presenter.hasServices
        width: parent.width
        contextMenu: section.valueMenu
        label: section.presenter.servicesLabel
        value: section.presenter.servicesText
        multiline: true
    }
    Field {
        objectName: "portsCountField"
        visible: section.presenter.ownerKnown
        width: parent.width
        contextMenu: section.valueMenu
        label: "Портов у процесса"
        value: section.presenter.portsCount
    }
}
