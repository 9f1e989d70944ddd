#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/ui/controls/app_section_header.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

TaskEntityRowInputs kitRowInputs()
{
    TaskEntityRowInputs inputs;
    inputs.title = QStringLiteral("Design notes");
    inputs.icon = 0xE0CC;
    inputs.movable = true;
    inputs.removable = true;
    return inputs;
}

// A window of the given width holding one row.
struct KitRowWindow
{
    explicit KitRowWindow(int width, TaskEntityRowInputs inputs = kitRowInputs())
    {
        auto* column = new QVBoxLayout(&window);
        row = new TaskEntityRow(std::move(inputs));
        column->addWidget(row);
        column->addStretch();
        window.resize(width, 400);
        window.show();
    }
    QWidget window;
    TaskEntityRow* row = nullptr;
};

void hoverRow(TaskEntityRow* row, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(row, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
    }
}

TEST(TaskEntityRowTest, ControlsHideUntilHoverOnlyOnWideWindowsWithAPointer)
{
    struct Case
    {
        int width;
        bool pointer;
        bool hiddenAtRest;
    };
    const Case cases[] = {{1024, true, true}, {700, true, false}, {1024, false, false}};
    for (const Case& c : cases) {
        KitRowWindow shown(c.width);
        shown.row->setHoverAvailable(c.pointer);
        ASSERT_TRUE(shown.row->moveControl() && shown.row->removeControl());
        for (TaskRowControl* control : {shown.row->moveControl(), shown.row->removeControl()}) {
            EXPECT_EQ(control->isShown(), !c.hiddenAtRest) << c.width << " pointer " << c.pointer;
            EXPECT_EQ(control->testAttribute(Qt::WA_TransparentForMouseEvents), c.hiddenAtRest)
                << "a hidden control ignores the pointer";
        }
        hoverRow(shown.row, true);
        EXPECT_TRUE(shown.row->moveControl()->isShown());
        EXPECT_TRUE(shown.row->removeControl()->isShown());
        hoverRow(shown.row, false);
        EXPECT_EQ(shown.row->removeControl()->isShown(), !c.hiddenAtRest);
    }
}

TEST(TaskEntityRowTest, ControlsComeOnlyWhenAskedMoveBeforeRemoveWithDefaultLabels)
{
    TaskEntityRowInputs bare = kitRowInputs();
    bare.movable = false;
    bare.removable = false;
    KitRowWindow plain(1024, bare);
    EXPECT_FALSE(plain.row->moveControl());
    EXPECT_FALSE(plain.row->removeControl());

    KitRowWindow both(1024);
    both.row->setHoverAvailable(false);
    EXPECT_LT(both.row->moveControl()->x(), both.row->removeControl()->x());
    EXPECT_EQ(both.row->moveControl()->toolTip(), QStringLiteral("Move Design notes"));
    EXPECT_EQ(both.row->removeControl()->accessibleName(), QStringLiteral("Remove Design notes"));
    TaskEntityRowInputs labelled = kitRowInputs();
    labelled.removeLabel = QStringLiteral("Unlink");
    both.row->setInputs(labelled);
    EXPECT_EQ(both.row->removeControl()->toolTip(), QStringLiteral("Unlink"));
}

TEST(TaskEntityRowTest, ARowWithoutOpenIsNotPressableButStillHighlightsOnHover)
{
    KitRowWindow shown(1024);
    shown.row->setHoverAvailable(true);
    QSignalSpy taps(shown.row, &TaskEntityRow::tapped);
    QTest::mouseClick(shown.row, Qt::LeftButton, {}, QPoint(60, shown.row->height() / 2));
    EXPECT_EQ(taps.count(), 0);
    hoverRow(shown.row, true);
    EXPECT_TRUE(shown.row->isHighlighted());
    EXPECT_TRUE(shown.row->removeControl()->isShown());

    TaskEntityRowInputs opens = kitRowInputs();
    opens.opens = true;
    shown.row->setInputs(opens);
    QTest::mouseClick(shown.row, Qt::LeftButton, {}, QPoint(60, shown.row->height() / 2));
    EXPECT_EQ(taps.count(), 1);
}

TEST(TaskEntityRowTest, WhileRemovingTheRemoveControlSpinsAndNeitherControlReacts)
{
    TaskEntityRowInputs inputs = kitRowInputs();
    inputs.removing = true;
    KitRowWindow shown(1024, inputs);
    shown.row->setHoverAvailable(true);
    TaskRowControl* remove = shown.row->removeControl();
    EXPECT_TRUE(remove->isShown()) << "a removal under way shows without hover";
    EXPECT_TRUE(remove->isBusy());
    EXPECT_FALSE(shown.row->moveControl()->isShown());
    QSignalSpy removes(shown.row, &TaskEntityRow::removeRequested);
    QSignalSpy moves(shown.row, &TaskEntityRow::moveRequested);
    hoverRow(shown.row, true);
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    QTest::mouseClick(shown.row->moveControl(), Qt::LeftButton, {}, shown.row->moveControl()->rect().center());
    EXPECT_EQ(removes.count(), 0);
    EXPECT_EQ(moves.count(), 0);

    shown.row->setInputs(kitRowInputs());
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    EXPECT_EQ(removes.count(), 1);
}

TEST(TaskEntityRowTest, TheStatusLineGivesWayToAnErrorAndCountsNewItems)
{
    struct Case
    {
        std::optional<QString> error;
        std::optional<QString> status;
        int unread;
        bool statusLine;
        QString statusText;
        QString count;
    };
    const Case cases[] = {
        {QStringLiteral("Couldn't open"), QStringLiteral("Running"), 3, false, QString(), QString()},
        {std::nullopt, std::nullopt, 3, true, QString(), QStringLiteral("3 new")},
        {std::nullopt, QStringLiteral("Running"), 0, true, QStringLiteral("Running"), QString()},
        {std::nullopt, std::nullopt, 0, false, QString(), QString()},
    };
    for (const Case& c : cases) {
        TaskEntityRowInputs inputs = kitRowInputs();
        inputs.error = c.error;
        inputs.status = c.status;
        inputs.unreadCount = c.unread;
        const TaskEntityRow row(inputs);
        EXPECT_EQ(row.showsError(), c.error.has_value());
        EXPECT_EQ(row.showsStatusLine(), c.statusLine);
        EXPECT_EQ(row.statusLineText(), c.statusText);
        EXPECT_EQ(row.newCountText(), c.count);
    }
    TaskEntityRowInputs withLine = kitRowInputs();
    withLine.status = QStringLiteral("Running");
    KitRowWindow plain(1024);
    KitRowWindow lined(1024, withLine);
    EXPECT_GT(lined.row->sizeHint().height(), plain.row->sizeHint().height()) << "the third line takes room";
    KitRowWindow narrow(700);
    EXPECT_GE(narrow.row->sizeHint().height(), 44) << "narrow windows keep the touch box";
    EXPECT_GE(narrow.row->removeControl()->height(), 44);
}

TEST(TaskSectionButtonsTest, BusyPillAndSoftButtonShowASpinnerAndIgnorePresses)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* pill = new TaskSectionAddPill(QStringLiteral("Add document"));
    pill->setSemanticLabel(QStringLiteral("Add or remove documents"));
    auto* soft = new TaskSectionSoftButton(QStringLiteral("Retry"));
    soft->setIcon(0xE14A);
    column->addWidget(pill);
    column->addWidget(soft);
    window.show();
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Add or remove documents"));
    QSignalSpy pillTaps(pill, &AppInteraction::tapped);
    QSignalSpy softTaps(soft, &AppInteraction::tapped);
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
    QTest::mouseClick(soft, Qt::LeftButton, {}, soft->rect().center());
    EXPECT_EQ(pillTaps.count(), 1);
    EXPECT_EQ(softTaps.count(), 1);

    pill->setBusy(true);
    soft->setBusy(true);
    EXPECT_TRUE(pill->spinnerShown());
    EXPECT_TRUE(soft->spinnerShown());
    EXPECT_FALSE(pill->isInteractive());
    EXPECT_FALSE(soft->isInteractive());
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
    QTest::mouseClick(soft, Qt::LeftButton, {}, soft->rect().center());
    EXPECT_EQ(pillTaps.count(), 1);
    EXPECT_EQ(softTaps.count(), 1);

    TaskSectionSoftButton tall(QStringLiteral("Open"));
    tall.setPill(true);
    EXPECT_GE(tall.sizeHint().height(), 28);
    EXPECT_FALSE(tall.touchBoxApplies());
}

TEST(TaskContentColumnTest, PadsByWindowWidthOrNarrowColumnAndStaysWithin768)
{
    struct Case
    {
        int windowWidth;
        bool narrow;
        int padding;
    };
    const Case cases[] = {{1200, false, 32}, {640, false, 32}, {639, false, 20}, {1200, true, 20}};
    for (const Case& c : cases) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* body = new QWidget;
        auto* column = new TaskContentColumn(body);
        layout->addWidget(c.narrow ? static_cast<QWidget*>(new TaskNarrowColumn(column)) : column);
        window.resize(c.windowWidth, 300);
        window.show();
        EXPECT_EQ(TaskNarrowColumn::of(body), c.narrow);
        EXPECT_EQ(TaskContentColumn::horizontalPadding(body), c.padding) << c.windowWidth;
        const QRect placed = column->childRect(column->width());
        const int columnWidth = std::min(column->width(), TaskContentColumn::kMaxWidth);
        EXPECT_EQ(placed.width(), columnWidth - 2 * c.padding) << c.windowWidth;
        EXPECT_EQ(placed.left(), (column->width() - columnWidth) / 2 + c.padding) << "centred";
    }
}

TEST(TaskSectionTest, ShowsTheCountFromOneAndTheTrailingAction)
{
    for (const auto& [count, shown] : {std::pair{std::optional<int>(0), false}, {std::nullopt, false}, {2, true}}) {
        TaskSection section(QStringLiteral("Documents"), new QWidget, count);
        EXPECT_EQ(section.header()->countShown(), shown);
    }
    TaskSection section(QStringLiteral("Documents"), new QWidget, 2);
    auto* pill = new TaskSectionAddPill(QStringLiteral("Add document"));
    section.setTrailing(pill);
    EXPECT_TRUE(section.header()->isAncestorOf(pill));
    EXPECT_EQ(section.header()->countText(), QStringLiteral("2"));
}

} // namespace
} // namespace tolvik
