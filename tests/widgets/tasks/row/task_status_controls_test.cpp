#include "widgets/tasks/row/task_status_controls.h"
#include "widgets/tasks/list/task_navigator_sidebar.h"

#include "core/colors/status_hue.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"
#include "models/tasks/list/task_colors.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/people/person_avatar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

#include <cmath>

namespace tolvik {
namespace {

QImage statusControlsRender(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The pixel at `degrees` (screen degrees: 0 right, clockwise) on a circle of `radius` around `centre`.
QRgb statusControlsPixelAt(const QImage& image, QPointF centre, double radius, double degrees)
{
    const double a = qDegreesToRadians(degrees);
    const QPoint p(int(std::floor(centre.x() + radius * std::cos(a))), int(std::floor(centre.y() + radius * std::sin(a))));
    return image.pixel(p);
}

// A parent that counts the presses that reach it.
class StatusControlsPressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

TEST(LinearStatusIconTest, TheDashedCircleHasTheStrokeRadiusAndEightArcsOfItsSize)
{
    struct Case
    {
        double width;
        double stroke;
        double radius;
    };
    for (const Case c : {Case{14, 1.54, 5.46}, Case{10, 1.1, 3.9}, Case{28, 3.08, 10.92}}) {
        SCOPED_TRACE(c.width);
        const DashedCircleGeometry g = dashedCircleGeometry(c.width);
        EXPECT_NEAR(g.strokeWidth, c.stroke, 1e-9);
        EXPECT_NEAR(g.radius, c.radius, 1e-9);
        EXPECT_EQ(g.centre, QPointF(c.width / 2, c.width / 2));
        for (int i = 0; i < 8; ++i) {
            EXPECT_DOUBLE_EQ(g.arcs[i].startDegrees, i * 45.0 - 90);
            EXPECT_DOUBLE_EQ(g.arcs[i].sweepDegrees, 33.75);
        }
        // Each stroked arc ends half a stroke short of its dash, so the round caps end on it.
        EXPECT_NEAR(qDegreesToRadians(g.capInsetDegrees) * g.radius, g.strokeWidth / 2, 1e-9);

        const QPainterPath path = dashedCirclePath(c.width);
        const auto angleOf = [&](const QPainterPath::Element& e) {
            return qRadiansToDegrees(std::atan2(e.y - g.centre.y(), e.x - g.centre.x()));
        };
        const auto expectAngle = [](double actual, double wanted) {
            EXPECT_NEAR(std::remainder(actual - wanted, 360.0), 0, 0.05);
        };
        // Each dash is one subpath: from its start, clockwise, to its end.
        int starts = 0;
        for (int e = 0; e < path.elementCount(); ++e) {
            const QPainterPath::Element element = path.elementAt(e);
            EXPECT_NEAR(std::hypot(element.x - g.centre.x(), element.y - g.centre.y()), g.radius, 0.01 * c.width);
            if (!element.isMoveTo())
                continue;
            SCOPED_TRACE(starts);
            expectAngle(angleOf(element), starts * 45.0 - 90 + g.capInsetDegrees);
            int last = e + 1;
            while (last + 1 < path.elementCount() && !path.elementAt(last + 1).isMoveTo())
                ++last;
            expectAngle(angleOf(path.elementAt(last)), starts * 45.0 - 90 + 33.75 - g.capInsetDegrees);
            ++starts;
        }
        EXPECT_EQ(starts, 8);
    }
}

TEST(LinearStatusIconTest, ATestingTaskPaintsEightDashesWithClearGapsInTheStatusColour)
{
    LinearStatusIcon icon(TaskStatus::testing, 56);
    ASSERT_TRUE(icon.drawsDashedCircle());
    const QImage image = statusControlsRender(icon);
    const DashedCircleGeometry g = dashedCircleGeometry(56);
    const QColor expected = taskStatusColor(TaskStatus::testing, currentTokens().brightness);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const double start = g.arcs[i].startDegrees;
        const QRgb dash = statusControlsPixelAt(image, g.centre, g.radius, start + 33.75 / 2);
        EXPECT_EQ(qAlpha(dash), 255) << "the dash is drawn";
        EXPECT_NEAR(qRed(dash), expected.red(), 2);
        EXPECT_NEAR(qGreen(dash), expected.green(), 2);
        EXPECT_NEAR(qBlue(dash), expected.blue(), 2);
        EXPECT_LT(qAlpha(statusControlsPixelAt(image, g.centre, g.radius, start + 33.75 + 11.25 / 2)), 60)
            << "the gap after it stays open";
    }
    EXPECT_EQ(qAlpha(image.pixel(28, 28)), 0) << "the circle is not filled";
}

TEST(LinearStatusIconTest, BacklogAndTodoDrawOneGlyphInTwoColours)
{
    EXPECT_EQ(linearStatusGlyph(TaskStatus::backlog), linearStatusGlyph(TaskStatus::todo));
    EXPECT_NE(linearStatusGlyph(TaskStatus::backlog), 0u);
    LinearStatusIcon backlog(TaskStatus::backlog, 28);
    LinearStatusIcon todo(TaskStatus::todo, 28);
    EXPECT_NE(backlog.color(), todo.color());
    if (!ThemeFonts::hasIconGlyph(linearStatusGlyph(TaskStatus::todo)))
        GTEST_SKIP() << "the icon font is not installed here";
    const QImage a = statusControlsRender(backlog);
    const QImage b = statusControlsRender(todo);
    int inked = 0;
    bool colourDiffers = false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            ASSERT_EQ(qAlpha(a.pixel(x, y)), qAlpha(b.pixel(x, y))) << "same shape at " << x << "," << y;
            if (qAlpha(a.pixel(x, y)) == 255) {
                ++inked;
                colourDiffers = colourDiffers || a.pixel(x, y) != b.pixel(x, y);
            }
        }
    }
    EXPECT_GT(inked, 20);
    EXPECT_TRUE(colourDiffers);
}

TEST(LinearStatusIconTest, TheGlyphTablesCoverEveryStatusAndPriority)
{
    EXPECT_EQ(linearStatusGlyph(TaskStatus::inProgress), 0xE345u);
    EXPECT_EQ(linearStatusGlyph(TaskStatus::done), 0xE07Cu);
    EXPECT_EQ(linearStatusGlyph(TaskStatus::cancelled), 0xE084u);
    EXPECT_EQ(linearStatusGlyph(TaskStatus::testing), 0u);
    EXPECT_EQ(linearStatusGlyph(static_cast<TaskStatus>(42)), 0u) << "a status without a glyph is the dashed circle";
    EXPECT_EQ(linearPriorityGlyph(TaskPriority::urgent), 0xE193u);
    EXPECT_EQ(linearPriorityGlyph(TaskPriority::high), 0xE04Au);
    EXPECT_EQ(linearPriorityGlyph(TaskPriority::medium), 0xE11Cu);
    EXPECT_EQ(linearPriorityGlyph(TaskPriority::low), 0xE042u);
    EXPECT_EQ(linearPriorityGlyph(TaskPriority::none), 0u);
}

TEST(TaskIconPainterTest, PaintingAgainBuildsNoFontPathOrPicture)
{
    TaskIconPainter icons;
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    const auto paintAll = [&](Brightness brightness) {
        QPainter painter(&image);
        for (int i = 0; i < 6; ++i)
            icons.paintStatus(painter, QRectF(i * 20, 0, 14, 14), static_cast<TaskStatus>(i), brightness);
        for (int i = 0; i < 5; ++i)
            icons.paintPriority(painter, QRectF(i * 20, 20, 14, 14), static_cast<TaskPriority>(i), brightness);
    };
    paintAll(Brightness::Light);
    const int fonts = icons.fontsCreated();
    const int paths = icons.pathsCreated();
    const int pictures = icons.picturesCreated();
    EXPECT_EQ(fonts, 1) << "one size, one font";
    EXPECT_EQ(paths, 1) << "one size, one dashed circle";
    EXPECT_EQ(pictures, 6 + 4) << "five status glyphs in six colours and four priorities";
    for (int i = 0; i < 3; ++i)
        paintAll(Brightness::Light);
    EXPECT_EQ(icons.fontsCreated(), fonts);
    EXPECT_EQ(icons.pathsCreated(), paths);
    EXPECT_EQ(icons.picturesCreated(), pictures);
    paintAll(Brightness::Dark);
    EXPECT_EQ(icons.fontsCreated(), fonts) << "a brightness changes colours, not fonts";
    EXPECT_GT(icons.picturesCreated(), pictures);
}

TEST(LinearPriorityIconTest, PriorityNoneTakesNoSpaceAndItsCellIsAnEmptyBoxWithoutTooltip)
{
    LinearPriorityIcon icon(TaskPriority::none, 14);
    EXPECT_EQ(icon.sizeHint(), QSize(0, 0));
    EXPECT_EQ(icon.size(), QSize(0, 0));
    icon.setPriority(TaskPriority::high);
    EXPECT_EQ(icon.size(), QSize(14, 14));
    icon.setPriority(TaskPriority::none);
    EXPECT_EQ(icon.size(), QSize(0, 0));

    TaskPriorityCell cell(TaskPriority::none);
    EXPECT_EQ(cell.size(), QSize(28, 28));
    EXPECT_TRUE(cell.toolTip().isEmpty());
    EXPECT_EQ(cell.icon()->size(), QSize(0, 0));
    cell.setPriority(TaskPriority::urgent);
    EXPECT_EQ(cell.toolTip(), QStringLiteral("Urgent"));
    EXPECT_EQ(cell.icon()->geometry(), QRect(7, 7, 14, 14)) << "centred in its box";
    cell.setPriority(TaskPriority::none);
    EXPECT_TRUE(cell.toolTip().isEmpty());
}

TEST(TaskStatusControlsTest, IconsAndChipsLeavePressesToTheirParentOnEveryPixel)
{
    StatusControlsPressCounter parent;
    parent.resize(200, 60);
    auto* status = new LinearStatusIcon(TaskStatus::todo, 14, &parent);
    status->move(10, 10);
    auto* priority = new LinearPriorityIcon(TaskPriority::low, 14, &parent);
    priority->move(40, 10);
    auto* chip = new TaskStatusChip(TaskStatus::done, TaskStatusChipSize::sm, &parent);
    chip->move(70, 10);
    chip->resize(chip->sizeHint());
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    for (QWidget* control : {static_cast<QWidget*>(status), static_cast<QWidget*>(priority), static_cast<QWidget*>(chip)}) {
        SCOPED_TRACE(control->objectName().toStdString());
        const int before = parent.presses;
        // A corner, not the glyph: the whole square belongs to the parent.
        QTest::mouseClick(&parent, Qt::LeftButton, {}, control->geometry().topLeft() + QPoint(1, 1));
        EXPECT_EQ(parent.presses, before + 1);
    }
}

TEST(TaskStatusChipTest, TheChipIsTheStatusLabelInTwelvePointMediumBetweenItsPadding)
{
    for (const TaskStatusChipSize size : {TaskStatusChipSize::sm, TaskStatusChipSize::md}) {
        TaskStatusChip chip(TaskStatus::inProgress, size);
        EXPECT_EQ(chip.label(), QStringLiteral("In Progress"));
        EXPECT_EQ(chip.labelFont().pixelSize() > 0 ? chip.labelFont().pixelSize() : qRound(chip.labelFont().pointSizeF()),
                  12);
        EXPECT_EQ(chip.labelFont().weight(), QFont::Medium);
        const QFontMetricsF metrics(chip.labelFont());
        EXPECT_EQ(chip.sizeHint().width(), int(std::ceil(24 + 10 + 4 + metrics.horizontalAdvance(chip.label()))));
    }
    TaskStatusChip chip(TaskStatus::todo);
    chip.setStatus(TaskStatus::cancelled);
    EXPECT_EQ(chip.label(), QStringLiteral("Cancelled"));
    EXPECT_EQ(chip.color(), taskStatusColor(TaskStatus::cancelled, currentTokens().brightness));
}

TEST(TaskStatusPickerOptionsTest, SixStatusesInFixedOrderWithTheHueOfTheBrightness)
{
    const QStringList names{"Backlog", "To Do", "In Progress", "Testing", "Done", "Cancelled"};
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const QList<PickerOption> options = taskStatusPickerOptions(brightness);
        ASSERT_EQ(options.size(), 6);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const auto status = static_cast<TaskStatus>(i);
            EXPECT_EQ(options[i].displayName, names[i]);
            EXPECT_EQ(taskStatusOfPickerId(options[i].id), status);
            const StatusHue hue = statusConfigOf(status).hue;
            EXPECT_EQ(options[i].color, brightness == Brightness::Dark ? statusHueDark(hue) : statusHueLight(hue));
            EXPECT_EQ(options[i].emphasis, PickerEmphasis::none);
            EXPECT_TRUE(options[i].iconPainter);
        }
    }
    EXPECT_EQ(taskStatusOfPickerId(QStringLiteral("blocked")), std::nullopt);
}

class TaskStatusMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        new OverlayHost(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    TaskStatusMenu* make(TaskStatusMenuConfig config)
    {
        auto* menu = new TaskStatusMenu(std::move(config), window.get());
        menu->move(40, 40);
        menu->show();
        menu->raise();
        spy = std::make_unique<QSignalSpy>(menu, &TaskStatusMenu::statusChangeRequested);
        return menu;
    }

    MenuRow* row(TaskStatusMenu* menu, int index)
    {
        return qobject_cast<MenuRow*>(menu->picker()->menu()->rows().value(index));
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(TaskStatusMenuTest, PickingTheShownStatusSendsNothingAndAnotherSendsOneUpdate)
{
    TaskStatusMenu* menu = make({QStringLiteral("t1"), TaskStatus::inProgress, 14, true, false});
    TaskStatusTrigger* box = menu->trigger();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), QSize(28, 28));
    EXPECT_EQ(box->toolTip(), QStringLiteral("Change status"));
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Status: In Progress. Click to change"));

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(14, 14));
    ASSERT_TRUE(menu->picker()->menu()->isOpen());
    QStringList shown;
    for (QWidget* w : menu->picker()->menu()->rows())
        shown << qobject_cast<MenuRow*>(w)->label();
    EXPECT_EQ(shown, (QStringList{"Backlog", "To Do", "In Progress", "Testing", "Done", "Cancelled"}));
    EXPECT_TRUE(row(menu, 2)->isSelected());

    row(menu, 2)->activate();
    EXPECT_FALSE(menu->picker()->menu()->isOpen());
    EXPECT_EQ(spy->count(), 0) << "the status it already has";

    menu->picker()->menu()->open();
    row(menu, 4)->activate();
    ASSERT_EQ(spy->count(), 1);
    EXPECT_EQ(spy->at(0).at(0).toString(), QStringLiteral("t1"));
    EXPECT_EQ(spy->at(0).at(1).value<TaskStatus>(), TaskStatus::done);

    // The store's answer shows the new status (taking down a picker left open); picking it
    // again is no change.
    menu->picker()->menu()->open();
    QPointer<QWidget> panel = menu->picker()->menu()->panel();
    ASSERT_TRUE(panel && panel->isVisible());
    menu->setStatus(TaskStatus::done);
    EXPECT_TRUE(!panel || !panel->isVisible()) << "no menu of the old status stays open";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    menu->picker()->menu()->open();
    row(menu, 4)->activate();
    EXPECT_EQ(spy->count(), 1);
}

TEST_F(TaskStatusMenuTest, ADoneTaskTheUserCannotChangeShowsItsStatusAndOpensNothing)
{
    TaskStatusMenu* menu = make({QStringLiteral("t2"), TaskStatus::done, 14, false, false});
    EXPECT_EQ(menu->picker(), nullptr);
    TaskStatusTrigger* box = menu->trigger();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), QSize(28, 28));
    EXPECT_EQ(box->toolTip(), QStringLiteral("Status: Done"));
    EXPECT_FALSE(box->isInteractive());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(14, 14));
    box->activate();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(window->findChildren<AnchoredMenu*>().isEmpty()) << "no menu exists to open";
    menu->pick(TaskStatus::todo);
    EXPECT_EQ(spy->count(), 0);

    // Given the right later, the same control opens.
    menu->setCanChange(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(menu->picker(), nullptr);
    menu->trigger()->activate();
    EXPECT_TRUE(menu->picker()->menu()->isOpen());
}

TEST_F(TaskStatusMenuTest, TheLabelledFormIsTheStatusPickerOrItsStaticChip)
{
    TaskStatusMenu* menu = make({QStringLiteral("t3"), TaskStatus::testing, 14, true, true});
    ASSERT_NE(menu->picker(), nullptr);
    EXPECT_EQ(menu->trigger(), nullptr);
    EXPECT_EQ(menu->picker()->accessibleText(), QStringLiteral("Status: Testing"));
    ASSERT_NE(menu->picker()->menu(), nullptr);
    EXPECT_EQ(menu->picker()->menu()->options().width, 224);
    menu->picker()->menu()->open();
    row(menu, 0)->activate();
    ASSERT_EQ(spy->count(), 1);
    EXPECT_EQ(spy->at(0).at(1).value<TaskStatus>(), TaskStatus::backlog);

    TaskStatusMenu* readOnly = make({QStringLiteral("t4"), TaskStatus::cancelled, 14, false, true});
    ASSERT_NE(readOnly->picker(), nullptr);
    EXPECT_EQ(readOnly->picker()->menu(), nullptr) << "a static chip";
    EXPECT_EQ(readOnly->picker()->accessibleText(), QStringLiteral("Status: Cancelled"));
}

TEST(TaskAssigneeAvatarTest, AgentsShowTheirPictureOrGlyphAndPeopleTheirAvatar)
{
    TaskAssignment agent;
    agent.actorId = QStringLiteral("agent-1");
    agent.actorKind = QStringLiteral("agent");
    TaskAssigneeAvatar glyph(agent, 10);
    EXPECT_TRUE(glyph.isAgent());
    EXPECT_EQ(glyph.size(), QSize(20, 20));
    EXPECT_TRUE(glyph.agentPicture().isEmpty());
    EXPECT_EQ(glyph.accessibleName(), QStringLiteral("Agent"));
    EXPECT_EQ(glyph.personAvatar(), nullptr);
    const QImage drawn = statusControlsRender(glyph);
    const QColor centre = drawn.pixelColor(1, 10);
    EXPECT_GT(centre.alpha(), 0) << "the tinted circle";

    agent.userAvatar = QString();
    EXPECT_TRUE(TaskAssigneeAvatar(agent, 10).agentPicture().isEmpty()) << "an empty address is no picture";
    agent.userAvatar = QStringLiteral("https://img.example/agent.png");
    TaskAssigneeAvatar picture(agent, 10);
    EXPECT_EQ(picture.agentPicture(), QStringLiteral("https://img.example/agent.png"));
    EXPECT_FALSE(picture.showsAgentPicture()) << "nothing loaded yet";
    EXPECT_EQ(picture.personAvatar(), nullptr);

    TaskAssignment person;
    person.actorId = QStringLiteral("user-7");
    person.userAvatar = QStringLiteral("https://img.example/u7.png");
    TaskAssigneeAvatar avatar(person, 12);
    EXPECT_FALSE(avatar.isAgent());
    ASSERT_NE(avatar.personAvatar(), nullptr);
    EXPECT_EQ(avatar.personAvatar()->config().name, QString()) << "no name: empty text";
    EXPECT_EQ(avatar.personAvatar()->config().id, QStringLiteral("user-7"));
    EXPECT_EQ(avatar.personAvatar()->config().avatarUrl, QStringLiteral("https://img.example/u7.png"));
    EXPECT_EQ(avatar.personAvatar()->config().size, PersonAvatarSize::md);
    EXPECT_EQ(avatar.personAvatar()->diameter(), 24);
}

TEST(TaskTrackingIndicatorTest, TheMarkTakesNoSpaceUntilLiveThenItsGlyphAndGaps)
{
    TaskTrackingIndicator mark(QStringLiteral("t1"), 8, 4);
    EXPECT_EQ(mark.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(mark.isHidden());
    EXPECT_TRUE(mark.toolTip().isEmpty());
    mark.setLive(true);
    EXPECT_EQ(mark.size(), QSize(8 + 12 + 4, 12));
    EXPECT_FALSE(mark.isHidden());
    EXPECT_EQ(mark.toolTip(), QStringLiteral("Timer running"));
    mark.setLive(false);
    EXPECT_EQ(mark.size(), QSize(0, 0));
    EXPECT_TRUE(mark.isHidden());
}

} // namespace
} // namespace tolvik
