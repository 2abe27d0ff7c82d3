// SPDX-License-Identifier: MIT
#pragma once

// How the page's flows hear how an action on the machine ended.

#include <QFuture>
#include <QObject>

#include "state/when_finished.h"

namespace tavrel {

// Calls `report` with the outcome of `future` once it has finished, on the
// event loop of `owner`. Nothing is reported when the action failed with an
// error instead of an outcome, ended without one, or `owner` is gone by then.
template <typename T, typename Report>
void reportOutcome(QObject* owner, const QFuture<T>& future, Report report)
{
    whenFinished(owner, future, [report = std::move(report)](QFuture<T> finished) {
        try {
            finished.waitForFinished();  // rethrows the action's error
        } catch (...) {
            return;
        }
        if (finished.resultCount() > 0)
            report(finished.result());
    });
}

}  // namespace tavrel
