// SPDX-License-Identifier: MIT
#pragma once

// A controller over a FakeScanner, with one-call scans for the table and panel tests.

#include <memory>

#include "fake_scanner.h"
#include "qstring_printer.h"
#include "state/ports_controller.h"

namespace tavrel::test {

struct ControllerFixture {
    ControllerFixture()
    {
        auto scanner = std::make_unique<FakeScanner>();
        scans = scanner->state();
        controller = std::make_unique<PortsController>(std::move(scanner));
    }

    // Completes a scan with `entries` (starting one if none is pending) and
    // waits until the controller has stored it.
    void scan(const PortEntryList& entries)
    {
        if (scans->pendingScans() == 0)
            controller->refresh();
        scans->completeScan(entries);
        waitFor([this] { return !controller->loading(); });
    }

    // The same with a whole result: its process list as well.
    void scanResult(ScanResult result)
    {
        if (scans->pendingScans() == 0)
            controller->refresh();
        scans->completeScan(std::move(result));
        waitFor([this] { return !controller->loading(); });
    }

    std::shared_ptr<FakeScanner::State> scans;
    std::unique_ptr<PortsController> controller;
};

// The same socket as a later scan reports it: equal fields, a new object.
inline PortEntryPtr rescanned(const PortEntryPtr& entry)
{
    return std::make_shared<const PortEntry>(*entry);
}

inline PortEntryList rescanned(const PortEntryList& entries)
{
    PortEntryList copies;
    for (const PortEntryPtr& entry : entries)
        copies.append(rescanned(entry));
    return copies;
}

}  // namespace tavrel::test
