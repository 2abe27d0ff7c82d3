// SPDX-License-Identifier: MIT
#pragma once

// How long the list model keeps a row's change marks, for the rows' fades:
// the fade of a row must end when the model lets go of its mark, so both read
// the model's own constants.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "ports_table/ports_list_model.h"

namespace tavrel {

class RowTimings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int newTintMs READ newTintMs CONSTANT)
    Q_PROPERTY(int closeFadeMs READ closeFadeMs CONSTANT)

public:
    explicit RowTimings(QObject* parent = nullptr) : QObject(parent) {}

    static int newTintMs() { return int(PortsListModel::newTintMs); }
    static int closeFadeMs() { return PortsListModel::closeFadeMs; }
};

}  // namespace tavrel
