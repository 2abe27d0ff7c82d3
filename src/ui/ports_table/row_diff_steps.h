// SPDX-License-Identifier: MIT
#pragma once

// Takes the list model's rows from one list to the next in the steps a view
// can follow (row_diff.h says which rows stay, go, come and move): the runs of
// rows that are gone removed, the few rows out of order moved, the runs of new
// rows inserted. A view may ask for any row between a begin and its end, so
// while the steps run the model answers rowCount() and data() from here.

#include <vector>

#include "models/port_entry.h"
#include "row_diff.h"

namespace tavrel {

class PortsListModel;

class RowDiffSteps {
public:
    explicit RowDiffSteps(PortsListModel& model)
        : m_model(model)
    {
    }

    bool running() const { return m_running; }
    // The rows as they stand between two steps; only while running().
    int rowCount() const;
    const PortEntry* rowAt(int row) const;

    // Announces to the model's views every step from `previous` (the model's
    // rows) to `next` as `match` pairs them; both lists must stay alive until
    // it returns, as the rows point into them meanwhile. The model takes
    // `next` as its rows afterwards. Returns the match as it was carried out
    // (rows too far out of order go and come back instead of moving), so the
    // model can tell which staying rows show a new object of their socket.
    RowMatch apply(const PortEntryList& previous, const PortEntryList& next, RowMatch match);

private:
    void removeGone(const PortEntryList& previous, const RowMatch& match);
    void moveOutOfOrder(const PortEntryList& previous, const RowMatch& match);
    void insertNew(const PortEntryList& next, const RowMatch& match);

    PortsListModel& m_model;
    // While running, the rows are m_head followed by m_tail from m_tailFrom
    // on, so every step (a run removed, a row moved, a run inserted) changes
    // the rows at one place without copying the list.
    bool m_running = false;
    std::vector<const PortEntry*> m_head;
    std::vector<const PortEntry*> m_tail;
    std::size_t m_tailFrom = 0;
};

}  // namespace tavrel
