// SPDX-License-Identifier: MIT
#pragma once

// What the window remembers between runs: the filters, the sort order, the
// auto-refresh period and the window's place. The search text and the
// one-process filter are not kept: they answer the question of the moment.
// Every value is read strictly; one that is missing, of another type or out
// of range falls back to its default on its own, the others are kept.

#include <QList>
#include <QRect>

#include <optional>

#include "models/port_entry.h"
#include "query/visible_list.h"
#include "state/shown_columns.h"

class QSettings;

namespace tavrel {

class PortsController;

struct ViewSettings {
    // The filters and the sort order; its search text and process are never
    // read or written.
    ViewQuery query;
    int autoRefreshSeconds = 0;  // 0 is off
    ShownColumns columns;
    // The window's geometry while it is neither maximized nor minimized;
    // absent means the window's own default.
    std::optional<QRect> windowGeometry;
    bool maximized = false;

    friend bool operator==(const ViewSettings&, const ViewSettings&) = default;
};

// `offeredIntervals` are the auto-refresh periods the window offers (0 = off);
// a remembered period that is not one of them is not taken.
ViewSettings readViewSettings(const QSettings& settings, const QList<int>& offeredIntervals);
void writeViewSettings(QSettings& settings, const ViewSettings& view);

// The controller's filters, sort order, period and hidden columns; the window's fields are
// left at their defaults.
ViewSettings viewSettingsOf(const PortsController& controller);
// Sets the controller's filters, sort order and period to those of `view`.
void applyViewSettings(PortsController& controller, const ViewSettings& view);

}  // namespace tavrel
