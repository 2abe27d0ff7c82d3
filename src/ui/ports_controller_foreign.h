// SPDX-License-Identifier: MIT
#pragma once

// Makes the controller a QML type of this module: it lives in the core
// library, which knows nothing of the views, so the module names it here.

#include <QtQml/qqml.h>

#include "state/ports_controller.h"

namespace tavrel {

struct PortsControllerForeign {
    Q_GADGET
    QML_FOREIGN(tavrel::PortsController)
    QML_NAMED_ELEMENT(PortsController)
    QML_UNCREATABLE("The program creates the controller")
};

}  // namespace tavrel
