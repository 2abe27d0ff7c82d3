// SPDX-License-Identifier: MIT
#pragma once

// The program's real window over a controller with a fake scanner, and the
// look-ups and clicks the view tests need.

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "app_setup.h"
#include "controller_fixture.h"

namespace tavrel::test {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool applicationReady = (setUpApplication(*qGuiApp), true);
        (void)applicationReady;
        engine = std::make_unique<QQmlApplicationEngine>();
        window = loadWindow(*engine, fixture.controller.get());
        ASSERT_NE(window, nullptr);
        window->resize(1360, 820);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    void TearDown() override
    {
        engine.reset();  // the window goes before the controller
    }

    // Every item named `name`, in tree order; delegates included.
    QList<QQuickItem*> items(const QString& name, QQuickItem* root = nullptr) const
    {
        QList<QQuickItem*> found;
        collect(root ? root : window->contentItem(), name, found);
        return found;
    }

    QQuickItem* item(const QString& name, QQuickItem* root = nullptr) const
    {
        const QList<QQuickItem*> all = items(name, root);
        return all.isEmpty() ? nullptr : all.first();
    }

    // The row slots the list has built, by their index in the visible list.
    QMap<int, QQuickItem*> rowSlots() const
    {
        QMap<int, QQuickItem*> built;
        for (QQuickItem* slot : items(QStringLiteral("rowSlot")))
            built.insert(slot->property("index").toInt(), slot);
        return built;
    }

    QQuickItem* rowAt(int index) const
    {
        QQuickItem* slot = rowSlots().value(index);
        return slot ? item(QStringLiteral("portRow"), slot) : nullptr;
    }

    // The row at `index` once its entrance has played: a row is not shown, and
    // takes no click, during its entrance delay.
    QQuickItem* settledRowAt(int index) const
    {
        const bool settled = waitFor([&] {
            QQuickItem* entrance = item(QStringLiteral("rowEntrance"), rowSlots().value(index));
            return entrance && entrance->property("driver").toReal() == 1.0;
        });
        return settled ? rowAt(index) : nullptr;
    }

    void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_NE(target, nullptr);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, button, Qt::NoModifier, centre.toPoint());
    }

    // The open details panel, once the page has built it.
    QQuickItem* panel() const { return item(QStringLiteral("detailsPanel")); }

    ControllerFixture fixture;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;

private:
    static void collect(QQuickItem* node, const QString& name, QList<QQuickItem*>& found)
    {
        if (node->objectName() == name)
            found.append(node);
        for (QQuickItem* child : node->childItems())
            collect(child, name, found);
    }
};

}  // namespace tavrel::test
