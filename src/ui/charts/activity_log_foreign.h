// SPDX-License-Identifier: MIT
#pragma once

// Makes the activity log a QML type of this module: it lives in the core
// library, beside the controller that records into it.

#include <QtQml/qqml.h>

#include "state/activity_log.h"

namespace tavrel {

struct ActivityLogForeign {
    Q_GADGET
    QML_FOREIGN(tavrel::ActivityLog)
    QML_NAMED_ELEMENT(ActivityLog)
    QML_UNCREATABLE("The controller keeps the activity log")
};

}  // namespace tavrel
