// SPDX-License-Identifier: MIT
#pragma once

// The one way the event loop hears that a future has finished.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

namespace tavrel {

// Calls `done` with the finished future on the event loop of `owner`. The
// watcher is a child of the owner, so a future that finishes after the owner
// is gone reaches no one. (A continuation with the owner as its context
// cannot do that in Qt 6.4: it asserts on a destroyed context.)
template <typename T, typename Done>
void whenFinished(QObject* owner, const QFuture<T>& future, Done done)
{
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         done(watcher->future());
                     });
    watcher->setFuture(future);
}

}  // namespace tavrel
