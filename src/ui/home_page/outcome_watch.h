// SPDX-License-Identifier: MIT
#pragma once

// How the page's flows hear how an action on the machine ended.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

namespace tavrel {

// Calls `report` with the outcome of `future` once it has finished, on the
// event loop of `owner`. Nothing is reported when the action failed with an
// error instead of an outcome, ended without one, or `owner` is gone by then:
// the watcher is the owner's child. (A continuation with the owner as its
// context cannot do that in Qt 6.4: it asserts on a destroyed context.)
template <typename T, typename Report>
void reportOutcome(QObject* owner, const QFuture<T>& future, Report report)
{
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, report = std::move(report)] {
        watcher->deleteLater();
        QFuture<T> finished = watcher->future();
        try {
            finished.waitForFinished();  // rethrows the action's error
        } catch (...) {
            return;
        }
        if (finished.resultCount() > 0)
            report(finished.result());
    });
    watcher->setFuture(future);
}

}  // namespace tavrel
