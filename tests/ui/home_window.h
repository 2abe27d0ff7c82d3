// SPDX-License-Identifier: MIT
#pragma once

// The program's window over a fake scanner, for the home page tests: look-ups
// by object name across the whole scene (popups included) and pointer input
// at an item's centre.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "app_setup.h"
#include "fake_scanner.h"
#include "qstring_printer.h"
#include "state/ports_controller.h"

namespace tavrel::test {

class HomeWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool applicationReady = (setUpApplication(*qGuiApp), true);
        (void)applicationReady;
        auto scanner = std::make_unique<FakeScanner>();
        fake = scanner->state();
        controller = std::make_unique<PortsController>(std::move(scanner));
        engine = std::make_unique<QQmlApplicationEngine>();
        window = loadWindow(*engine, controller.get(), windowProperties());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // What the program hands the window besides the controller; a fixture
    // that needs more (the history's settings) adds it here.
    virtual QVariantMap windowProperties() { return {}; }

    void TearDown() override
    {
        engine.reset();  // the page disposes the controller on its way out
        controller.reset();
    }

    QQuickItem* item(const QString& name) const { return findWindowItem(window, name); }

    QString text(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }

    // Waits until the item and all its ancestors are visible and opaque: the
    // entrance animations are over and it takes pointer input.
    bool waitShown(QQuickItem* target)
    {
        return target && QTest::qWaitFor([target] {
                   for (QQuickItem* i = target; i; i = i->parentItem()) {
                       if (!i->isVisible() || i->opacity() < 1.0)
                           return false;
                   }
                   return true;
               });
    }

    void click(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(waitShown(target)) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(target));
    }

    QPoint centre(QQuickItem* target) const
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }

    // Completes the pending scan and waits until the controller has stored it.
    void landScan(const PortEntryList& entries, bool elevated = false)
    {
        ScanResult result;
        result.entries = entries;
        result.elapsed = std::chrono::microseconds(12700);
        result.elevated = elevated;
        ASSERT_TRUE(fake->completeScan(std::move(result)));
        ASSERT_TRUE(waitFor([this] { return !controller->loading(); }));
    }

    std::shared_ptr<FakeScanner::State> fake;
    std::unique_ptr<PortsController> controller;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

}  // namespace tavrel::test
