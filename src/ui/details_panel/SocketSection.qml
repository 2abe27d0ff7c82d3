// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// "Сокет": protocol, both ends with the names of their ports, state, family,
// and the connection's traffic while the table shows it.
Section {
    id: section

    required property DetailsPresenter presenter
    required property ValueMenu valueMenu

    title: "Сокет"

    Field { width: parent.width; contextMenu: section.valueMenu; label: "Протокол"; value: section.presenter.protocolLabel }
    Field { width: parent.width; contextMenu: section.valueMenu; label: "Локальный адрес"; value: section.presenter.localEndpoint }
    Field {
        objectName: "localPortNameField"
        visible: section.presenter.localPortName.length > 0
        width: parent.width
        contextMenu: section.valueMenu
        label: "Служба порта"
        value: section.presenter.localPortName
    }
    Field { width: parent.width; contextMenu: section.valueMenu; label: "Удалённый адрес"; value: section.presenter.remoteEndpoint }
    Field {
        objectName: "remotePortNameField"
        visible: section.presenter.remotePortName.length > 0
        width: parent.width
        contextMenu: section.valueMenu
        label: "Служба удалённого порта"
        value: section.presenter.remotePortName
    }
    Field { width: parent.width; contextMenu: section.valueMenu; label: "Состояние"; value: section.presenter.stateLabel }
    Field { width: parent.width; contextMenu: section.valueMenu; label: "Семейство"; value: section.presenter.familyText }
    Field {
        objectName: "receivedField"
        visible: section.presenter.trafficShown
        width: parent.width
        contextMenu: section.valueMenu
        label: "Получено"
        value: section.presenter.receivedText
    }
    Field {
        objectName: "sentField"
        visible: section.presenter.trafficShown
        width: parent.width
        contextMenu: section.valueMenu
        label: "Отправлено"
        value: section.presenter.sentText
    }
    Field {
        objectName: "rateField"
        visible: section.presenter.trafficShown
        width: parent.width
        contextMenu: section.valueMenu
        label: "Скорость"
        value: section.presenter.rateText
    }
    // The rate over the connection's last refreshes, oldest on the left.
    Sparkline {
        objectName: "rateTrail"
        visible: section.presenter.trafficShown && section.presenter.rateTrail.length > 1
        width: parent.width
        height: 36
        values: section.presenter.rateTrail
        color: Theme.accentViolet
        fillColor: ThemeMath.at(Theme.accentViolet, 0.14)
        Accessible.role: Accessible.Chart
        Accessible.name: "Скорость за последние обновления"
    }
}
