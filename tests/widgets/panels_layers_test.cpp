#include "widgets/common/layer_controller.h"
#include "widgets/common/layer_scope.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/toast_stack.h"
#include "widgets/common/undo_snack_bar.h"

#include "support/fakes/fake_clock.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

LayerToast layerToast(const QString& id, qint64 durationMs, const QString& title = {})
{
    LayerToast toast;
    toast.id = id;
    toast.title = title.isEmpty() ? id : title;
    toast.durationMs = durationMs;
    return toast;
}

QStringList toastIds(const LayerController& controller)
{
    QStringList ids;
    for (const LayerToast& toast : controller.toasts())
        ids.append(toast.id);
    return ids;
}

TEST(LayerControllerTest, ToastsReplaceByIdAndKeepTheirOwnTimer)
{
    test::FakeClock clock;
    LayerController controller;
    controller.showToast(layerToast(QStringLiteral("call-1"), 4000, QStringLiteral("first")));
    controller.showToast(layerToast(QStringLiteral("chat"), 8000));
    clock.advanceMs(3000);
    controller.showToast(layerToast(QStringLiteral("call-1"), 4000, QStringLiteral("second")));
    // Only the second is shown, moved to the bottom.
    EXPECT_EQ(toastIds(controller), (QStringList{QStringLiteral("chat"), QStringLiteral("call-1")}));
    EXPECT_EQ(controller.toasts().last().title, std::optional<QString>(QStringLiteral("second")));

    // The first one's timer no longer counts.
    clock.advanceMs(1000);
    EXPECT_EQ(controller.toasts().size(), 2);
    clock.advanceMs(2999);
    EXPECT_EQ(controller.toasts().size(), 2);
    clock.advanceMs(1);
    EXPECT_EQ(toastIds(controller), QStringList{QStringLiteral("chat")});
    clock.advanceMs(1000);
    EXPECT_TRUE(controller.toasts().isEmpty());
}

TEST(LayerControllerTest, DismissingAToastThatIsNotShownChangesNothing)
{
    test::FakeClock clock;
    LayerController controller;
    controller.showToast(layerToast(QStringLiteral("a"), 4000));
    QSignalSpy changed(&controller, &LayerController::toastsChanged);
    controller.dismissToast(QStringLiteral("missing"));
    EXPECT_EQ(changed.count(), 0);
    controller.dismissToast(QStringLiteral("a"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(controller.toasts().isEmpty());
    clock.advanceMs(5000);
    EXPECT_EQ(changed.count(), 1);
}

TEST(LayerControllerTest, LayersCloseFromTheTop)
{
    LayerController controller;
    QObject first;
    QObject second;
    QObject third;
    QStringList closed;
    controller.registerLayer(&first, [&] { closed << QStringLiteral("first"); });
    controller.registerLayer(&second, [&] { closed << QStringLiteral("second"); });
    controller.registerLayer(&third, [&] { closed << QStringLiteral("third"); });
    // Registering again moves the owner to the top, once.
    controller.registerLayer(&first, [&] { closed << QStringLiteral("first again"); });
    EXPECT_EQ(controller.layerCount(), 3);
    EXPECT_TRUE(controller.isTop(&first));

    EXPECT_TRUE(controller.dismissTop());
    EXPECT_EQ(closed, QStringList{QStringLiteral("first again")});
    controller.unregister(&second);
    controller.dismissAll();
    EXPECT_EQ(closed, (QStringList{QStringLiteral("first again"), QStringLiteral("third")}));
    EXPECT_FALSE(controller.hasLayers());
    EXPECT_FALSE(controller.dismissTop());

    controller.registerLayer(&first, [&] { closed << QStringLiteral("1"); });
    controller.registerLayer(&second, [&] { closed << QStringLiteral("2"); });
    controller.registerLayer(&third, [&] { closed << QStringLiteral("3"); });
    closed.clear();
    controller.dismissAll();
    EXPECT_EQ(closed, (QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));
}

class LayerScopeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        content = new QPushButton(QStringLiteral("inside"));
        scope = new LayerScope(&controller, QMargins(24, 24, 24, 120), content, window.get());
        scope->setGeometry(0, 0, 900, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override { window.reset(); }

    test::FakeClock clock;
    LayerController controller;
    std::unique_ptr<QWidget> window;
    QPushButton* content = nullptr;
    LayerScope* scope = nullptr;
};

TEST_F(LayerScopeTest, FindsTheControllerAndClosesTheTopLayerOnEscape)
{
    EXPECT_EQ(LayerScope::maybeOf(content), &controller);
    EXPECT_EQ(LayerScope::maybeOf(window.get()), nullptr);

    QObject menu;
    bool closed = false;
    controller.registerLayer(&menu, [&] { closed = true; });
    QTest::keyClick(content, Qt::Key_Escape);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(controller.hasLayers());
}

TEST_F(LayerScopeTest, ToastStackSitsBottomRightNewestLast)
{
    ToastStack* stack = scope->toastStack();
    EXPECT_FALSE(stack->isVisible());
    LayerToast success = layerToast(QStringLiteral("saved"), 4000, QStringLiteral("Saved"));
    success.tone = LayerToastTone::success;
    controller.showToast(success);
    LayerToast plain;
    plain.id = QStringLiteral("empty");
    plain.durationMs = 4000;
    controller.showToast(plain);
    QApplication::processEvents();

    ASSERT_TRUE(stack->isVisible());
    const QList<QWidget*> toasts = stack->toastWidgets();
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts[0]->objectName(), QStringLiteral("toast.saved"));
    EXPECT_EQ(toasts[1]->objectName(), QStringLiteral("toast.empty"));
    EXPECT_NE(toasts[0]->findChild<QWidget*>(QStringLiteral("toastIcon")), nullptr);
    // No title and no description: an empty first line.
    auto* emptyTitle = toasts[1]->findChild<QLabel*>(QStringLiteral("toastTitle"));
    ASSERT_NE(emptyTitle, nullptr);
    EXPECT_EQ(emptyTitle->text(), QString());
    EXPECT_EQ(toasts[1]->findChild<QWidget*>(QStringLiteral("toastIcon")), nullptr);

    const QRect placed = stack->geometry();
    EXPECT_EQ(placed.width(), ToastStack::kMaxWidth);
    EXPECT_EQ(placed.right(), 900 - 24 - 1);
    EXPECT_EQ(placed.bottom(), 700 - 120 - 1);

    clock.advanceMs(4000);
    QApplication::processEvents();
    EXPECT_FALSE(stack->isVisible());
}

class UndoSnackBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        overlays = new OverlayHost(window.get());
        snacks = new SnackBarHost(overlays);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override { window.reset(); }

    QPushButton* action() const
    {
        QWidget* bar = snacks->currentBar();
        return bar ? bar->findChild<QPushButton*>(QStringLiteral("snackBarAction")) : nullptr;
    }

    test::FakeClock clock;
    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
    SnackBarHost* snacks = nullptr;
};

TEST_F(UndoSnackBarTest, OffersUndoForTenSeconds)
{
    int undos = 0;
    showUndoSnackBar(snacks, QStringLiteral("Task archived"), [&]() -> QCoro::Task<std::optional<QString>> {
        ++undos;
        co_return std::nullopt;
    });
    ASSERT_NE(action(), nullptr);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Task archived"));
    EXPECT_EQ(action()->text(), QStringLiteral("Undo"));
    clock.advanceMs(9999);
    EXPECT_TRUE(snacks->isShowing());
    clock.advanceMs(1);
    EXPECT_FALSE(snacks->isShowing());
    EXPECT_EQ(undos, 0);
}

TEST_F(UndoSnackBarTest, UndoThatWorksShowsNothingMore)
{
    int undos = 0;
    showUndoSnackBar(snacks, QStringLiteral("Moved"), [&]() -> QCoro::Task<std::optional<QString>> {
        ++undos;
        co_return std::nullopt;
    });
    QTest::mouseClick(action(), Qt::LeftButton);
    EXPECT_EQ(undos, 1);
    clock.advanceMs(snacks->exitGapMs());
    EXPECT_FALSE(snacks->isShowing());
    EXPECT_EQ(snacks->queuedCount(), 0);
}

TEST_F(UndoSnackBarTest, RefusalShownForFourSecondsWithRetryOnlyWhenAsked)
{
    for (const bool retry : {false, true}) {
        int undos = 0;
        showUndoSnackBar(
            snacks, QStringLiteral("Deleted"),
            [&]() -> QCoro::Task<std::optional<QString>> {
                ++undos;
                co_return QStringLiteral("Could not restore it.");
            },
            retry);
        QTest::mouseClick(action(), Qt::LeftButton);
        clock.advanceMs(snacks->exitGapMs());
        ASSERT_TRUE(snacks->isShowing()) << retry;
        EXPECT_EQ(snacks->currentText(), QStringLiteral("Could not restore it."));
        if (!retry) {
            EXPECT_EQ(action(), nullptr);
        } else {
            ASSERT_NE(action(), nullptr);
            EXPECT_EQ(action()->text(), QStringLiteral("Retry"));
            QTest::mouseClick(action(), Qt::LeftButton);
            EXPECT_EQ(undos, 2);
            clock.advanceMs(snacks->exitGapMs());
        }
        clock.advanceMs(3999);
        EXPECT_TRUE(snacks->isShowing());
        clock.advanceMs(1);
        EXPECT_FALSE(snacks->isShowing());
        clock.advanceMs(snacks->exitGapMs());
    }
}

} // namespace
} // namespace tolvik
