#include "widgets/common/entity_hover_preview.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/layer_scope.h"
#include "widgets/common/overlay_host.h"
#include "widgets/entity/entity_card.h"

#include "support/fakes/fake_clock.h"
#include "control_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>

namespace tolvik {
namespace {

EntityCardData entityCardPeople(qsizetype count)
{
    EntityCardData data{QStringLiteral("Task"), 0, QStringLiteral("Ship the release"), std::nullopt, std::nullopt, {}, {}};
    for (qsizetype i = 0; i < count; ++i)
        data.people.append({QStringLiteral("u%1").arg(i), QStringLiteral("Person %1").arg(i), std::nullopt});
    return data;
}

// A mouse move at `local` inside `widget`, as the owner of spans sees it.
QMouseEvent entityHoverMove(QWidget* widget, QPoint local, const QPointingDevice* device = QPointingDevice::primaryPointingDevice())
{
    return QMouseEvent(QEvent::MouseMove, QPointF(local), QPointF(local), QPointF(widget->mapToGlobal(local)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier, device);
}

class EntityCardPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        scope = new LayerScope(&layers, {}, new QWidget, window.get());
        scope->setGeometry(window->rect());
        overlays = new OverlayHost(window.get());
        child = new QWidget(scope);
        child->setGeometry(100, 100, 300, 40);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    test::ThemeGuard theme;
    test::FakeClock clock;
    LayerController layers;
    std::unique_ptr<QWidget> window;
    LayerScope* scope = nullptr;
    OverlayHost* overlays = nullptr;
    QWidget* child = nullptr;
};

TEST_F(EntityCardPreviewTest, CardShowsItsKindTitleChipsAndAtMostFourPeople)
{
    struct Case
    {
        qsizetype people;
        int width; // 0: no strip
        int avatars;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 24, 1}, Case{3, 56, 3}, Case{6, 72, 4}}) {
        EntityCard card(entityCardPeople(c.people));
        if (c.width == 0) {
            EXPECT_EQ(card.peopleStrip(), nullptr);
            continue;
        }
        ASSERT_NE(card.peopleStrip(), nullptr) << c.people;
        EXPECT_EQ(card.peopleStrip()->size(), QSize(c.width, 24)) << c.people;
        const QList<QWidget*> avatars = card.peopleStrip()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        EXPECT_EQ(avatars.size(), c.avatars) << c.people;
        EXPECT_EQ(avatars.last()->x(), 16 * (c.avatars - 1));
    }

    EntityCardData data = entityCardPeople(0);
    data.subtitle = QString();
    data.status = QStringLiteral("in_progress_now");
    data.facts = {QStringLiteral("Ann is working on it"), QStringLiteral("3 subtasks")};
    const EntityCard card(data);
    EXPECT_EQ(card.chipTexts(), (QStringList{"in progress now", "Ann is working on it", "3 subtasks"}));
    EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("entityCard.subtitle")), nullptr) << "an empty subtitle is left out";
    EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("entityCard.title")), nullptr);
    EXPECT_TRUE(EntityCard(entityCardPeople(0)).chipTexts().isEmpty());
}

TEST_F(EntityCardPreviewTest, OnlyAMouseShowsTheCardAndNeverOverAnOpenLayer)
{
    EntityHoverPreview preview(child, [](QWidget*) -> QWidget* { return new EntityCard(entityCardPeople(2)); });
    const QPointingDevice touch(QStringLiteral("test touch"), 42, QInputDevice::DeviceType::TouchScreen,
                                QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
    QEnterEvent touched(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), &touch);
    QApplication::sendEvent(child, &touched);
    clock.advanceMs(1000);
    EXPECT_FALSE(preview.isShown()) << "a touch never shows the card";

    test::sendEnter(child);
    clock.advanceMs(EntityHoverPreview::kShowDelayMs - 1);
    test::sendLeave(child);
    clock.advanceMs(1000);
    EXPECT_FALSE(preview.isShown()) << "resting under 400 ms shows nothing";

    // A layer open in the region (a menu, a picker) keeps the card away.
    QObject menu;
    layers.registerLayer(&menu, [] {});
    test::sendEnter(child);
    clock.advanceMs(EntityHoverPreview::kShowDelayMs);
    EXPECT_FALSE(preview.isShown());
    layers.unregister(&menu);
    test::sendLeave(child);
    test::sendEnter(child);
    clock.advanceMs(EntityHoverPreview::kShowDelayMs);
    ASSERT_TRUE(preview.isShown());
    EXPECT_EQ(preview.surface()->width(), EntityHoverPreview::kCardWidth);

    // A press hides it at once, whatever pointer made it (a touch reaches widgets as a press).
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier, &touch);
    QApplication::sendEvent(child, &press);
    EXPECT_FALSE(preview.isShown());
}

TEST_F(EntityCardPreviewTest, ControllerMovesTheCardBetweenSpansAtOnce)
{
    EntityHoverPreviewController controller;
    EntityHoverPreview preview(child, {}, EntityHoverPreview::Side::Above, &controller);
    EXPECT_EQ(controller.attached(), &preview);
    QStringList built;
    const auto span = [&](const QString& name) {
        return [&built, name](QWidget*) -> QWidget* {
            built.append(name);
            return new QLabel(name);
        };
    };

    // The preview tracks no hover of its own in this mode.
    test::sendEnter(child);
    clock.advanceMs(1000);
    EXPECT_FALSE(preview.isShown());

    const QMouseEvent first = entityHoverMove(child, {20, 10});
    controller.enter(first, span(QStringLiteral("first")));
    clock.advanceMs(EntityHoverPreview::kShowDelayMs);
    ASSERT_TRUE(preview.isShown());
    const QPoint firstAt = preview.surface()->geometry().bottomLeft();
    EXPECT_EQ(firstAt.x(), 100 + 20) << "the card starts at the pointer";
    EXPECT_EQ(firstAt.y(), 100 + 10 - EntityHoverPreview::kGap - 1) << "above the pointer, 8 away";

    // Leaving one mention and reaching the next within 80 ms: the card stays and moves now.
    controller.exit();
    clock.advanceMs(EntityHoverPreview::kHideDelayMs - 30);
    const QMouseEvent second = entityHoverMove(child, {200, 12});
    controller.enter(second, span(QStringLiteral("second")));
    ASSERT_TRUE(preview.isShown());
    EXPECT_EQ(preview.surface()->geometry().left(), 100 + 200);
    EXPECT_EQ(built, (QStringList{"first", "second"}));
    clock.advanceMs(1000);
    EXPECT_TRUE(preview.isShown()) << "the pending hide was cancelled";

    controller.exit();
    clock.advanceMs(EntityHoverPreview::kHideDelayMs);
    EXPECT_FALSE(preview.isShown());

    // A pen over a mention shows nothing; a detached controller drives nothing.
    const QPointingDevice pen(QStringLiteral("test pen"), 43, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                              QInputDevice::Capability::Position, 1, 0);
    const QMouseEvent penned = entityHoverMove(child, {20, 10}, &pen);
    controller.enter(penned, span(QStringLiteral("pen")));
    clock.advanceMs(1000);
    EXPECT_FALSE(preview.isShown());
    preview.setController(nullptr);
    EXPECT_EQ(controller.attached(), nullptr);
    controller.enter(first, span(QStringLiteral("late")));
    clock.advanceMs(1000);
    EXPECT_FALSE(preview.isShown());
    EXPECT_EQ(built.size(), 2);
}

} // namespace
} // namespace tolvik
