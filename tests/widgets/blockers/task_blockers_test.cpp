#include "widgets/blockers/task_blockers.h"

#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "widgets/panels/panel_route.h"
#include "widgets/blockers/blocker_waits_on_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

WorkRef blockersTestRef(WorkRefKind kind, const QString& id, const QString& title)
{
    WorkRef ref;
    ref.kind = kind;
    ref.id = id;
    ref.title = title;
    if (kind == WorkRefKind::link)
        ref.url = QStringLiteral("https://") + title;
    return ref;
}

Blocker blockersTestBlocker(const QString& id, const QString& reason, QList<WorkRef> refs = {}, bool waitsOnTask = false)
{
    Blocker blocker;
    blocker.id = id;
    blocker.taskId = QStringLiteral("t1");
    blocker.reason = reason;
    blocker.refs = std::move(refs);
    blocker.waitsOnTask = waitsOnTask;
    return blocker;
}

Task blockersTestTask(std::optional<QList<Blocker>> blockers)
{
    TaskData data;
    data.id = QStringLiteral("t1");
    data.title = QStringLiteral("Ship");
    data.isBlocked = blockers && !blockers->isEmpty();
    data.blockers = std::move(blockers);
    return Task(std::move(data));
}

template <typename W>
W* blockersTestFind(const QWidget* root, const QString& name)
{
    for (QWidget* widget : root->findChildren<QWidget*>(name))
        if (auto* typed = dynamic_cast<W*>(widget); typed && widget->isVisibleTo(root->window()))
            return typed;
    return nullptr;
}

QLineEdit* blockersTestEditor(AppInput* input)
{
    return qobject_cast<QLineEdit*>(input->editor());
}

// The section in a shown window with an overlay host; wide unless asked.
class TaskBlockersTest : public ::testing::Test
{
protected:
    explicit TaskBlockersTest(int width = 1000) : host(width, 700)
    {
        auto* column = new QVBoxLayout(&host.window);
        other = new QLineEdit(&host.window);
        other->setObjectName(QStringLiteral("elsewhere"));
        column->addWidget(other);
        section = new TaskBlockers(&host.window);
        column->addWidget(section);
        column->addStretch(1);
        QObject::connect(section, &TaskBlockers::addingChanged, section, [this](bool adding) {
            addingTold.append(adding);
            page = adding;
        });
    }
    void show(std::optional<QList<Blocker>> blockers, bool canEdit = true)
    {
        task = blockersTestTask(std::move(blockers));
        section->setInputs(task, canEdit, page);
        QApplication::processEvents();
    }
    void open()
    {
        page = true;
        section->setInputs(task, true, true);
        QApplication::processEvents();
        QApplication::processEvents();
    }
    PanelRoute* route() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&host.window);
        return routes.isEmpty() ? nullptr : routes.last();
    }

    test::SnackWindow host;
    QLineEdit* other = nullptr;
    TaskBlockers* section = nullptr;
    Task task = blockersTestTask(std::nullopt);
    bool page = false;
    QList<bool> addingTold;
};

TEST_F(TaskBlockersTest, AnUnknownListShowsNothingOrOnlyTheComposer)
{
    show(std::nullopt);
    EXPECT_FALSE(section->isVisible());
    open();
    EXPECT_TRUE(section->isVisible());
    EXPECT_TRUE(section->lines().isEmpty());
    ASSERT_TRUE(section->composer());
    EXPECT_TRUE(section->composerInline());
    EXPECT_FALSE(route()) << "inline on a wide window";
}

TEST_F(TaskBlockersTest, LinesOfferWhatTheirBlockerAllows)
{
    const WorkRef visibleTask = blockersTestRef(WorkRefKind::task, "t2", "Review");
    const WorkRef person = blockersTestRef(WorkRefKind::actor, "u1", "Ann Lee");
    const QList<Blocker> list{
        blockersTestBlocker("b-task", "", {visibleTask}, true),
        blockersTestBlocker("b-person", "Sign-off", {person}),
        blockersTestBlocker("b-plain", "Budget"),
        blockersTestBlocker("pending-1", "Legal", {person}),
    };
    for (const bool canEdit : {true, false}) {
        show(list, canEdit);
        const QList<BlockedLine*> lines = section->lines();
        ASSERT_EQ(lines.size(), 4);
        // Waiting on a task: never "Make it a task", even for an editor.
        EXPECT_FALSE(lines[0]->makeTaskButton());
        EXPECT_EQ(lines[0]->unblockButton() != nullptr, canEdit);
        // Waiting on a person: remind, for every reader.
        ASSERT_TRUE(lines[1]->remindButton()) << canEdit;
        EXPECT_EQ(lines[1]->remindButton()->label(), QStringLiteral("Remind Ann"));
        EXPECT_EQ(lines[2]->makeTaskButton() != nullptr, canEdit);
        EXPECT_FALSE(lines[2]->remindButton());
        // Pending: the pill, its chip and a spinner, no buttons.
        EXPECT_FALSE(lines[3]->unblockButton() || lines[3]->makeTaskButton() || lines[3]->remindButton());
        EXPECT_TRUE(blockersTestFind<AppSpinner>(lines[3], QStringLiteral("blocker-pending")));
        EXPECT_TRUE(blockersTestFind<QWidget>(lines[3], QStringLiteral("blocker-ref-actor-u1")));
        // The alpha tag on the first line only.
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(blockersTestFind<AlphaTag>(lines[i], QStringLiteral("blocker-alpha")) != nullptr, i == 0);
    }
    // An empty reason waiting on a visible task: "Blocked" alone, the task as a chip.
    const BlockedLine* first = section->lines().first();
    const auto* pill = blockersTestFind<BlockedPill>(first, QStringLiteral("blocker-pill"));
    ASSERT_TRUE(pill);
    EXPECT_TRUE(pill->shownText().isEmpty());
    EXPECT_EQ(pill->toolTip(), QStringLiteral("waiting on Review"));
    EXPECT_TRUE(blockersTestFind<QWidget>(first, QStringLiteral("blocker-ref-task-t2")));

    QSignalSpy opened(section, &TaskBlockers::openTaskRequested);
    QSignalSpy reminded(section, &TaskBlockers::remindRequested);
    section->lines()[1]->remindButton()->activate();
    ASSERT_EQ(reminded.size(), 1);
    EXPECT_EQ(reminded.first().first().value<Blocker>().id, QStringLiteral("b-person"));
}

TEST_F(TaskBlockersTest, TheBlockedPillSaysWhatNoChipShows)
{
    struct Case
    {
        Blocker blocker;
        QString shown;
        QString tip;
    } const cases[] = {
        {blockersTestBlocker("a", "Budget"), " · Budget", "Budget"},
        {blockersTestBlocker("b", ""), "", "Blocked"},
        {blockersTestBlocker("c", "", {}, true), " · waiting on a task you can't open", "waiting on a task you can't open"},
        {blockersTestBlocker("d", "Docs", {blockersTestRef(WorkRefKind::link, "", "x.org")}), " · Docs",
         "Docs · waiting on x.org"},
    };
    for (const Case& c : cases) {
        const BlockedPill pill(c.blocker);
        EXPECT_EQ(pill.shownText(), c.shown) << c.blocker.id.toStdString();
        EXPECT_EQ(pill.toolTip(), c.tip) << c.blocker.id.toStdString();
    }
}

TEST_F(TaskBlockersTest, SaveWaitsForAReasonAndSubmitsItTrimmed)
{
    show(QList<Blocker>{});
    open();
    BlockerReasonField* composer = section->composer();
    ASSERT_TRUE(composer);
    QSignalSpy added(section, &TaskBlockers::addRequested);
    composer->input()->setText(QStringLiteral("   "));
    EXPECT_FALSE(composer->saveButton()->interactionEnabled());
    QTest::keyClick(blockersTestEditor(composer->input()), Qt::Key_Return);
    composer->saveButton()->activate();
    EXPECT_TRUE(added.isEmpty());

    const WorkRef person = blockersTestRef(WorkRefKind::actor, "u1", "Ann");
    section->chooseWaitsOn(person);
    composer->input()->setText(QStringLiteral("  Legal sign-off "));
    EXPECT_TRUE(composer->saveButton()->interactionEnabled());
    QTest::keyClick(blockersTestEditor(composer->input()), Qt::Key_Return);
    ASSERT_EQ(added.size(), 1);
    const auto input = added.first().first().value<BlockerInput>();
    EXPECT_EQ(input.reason, QStringLiteral("Legal sign-off"));
    EXPECT_EQ(input.waitsOn, person);
    EXPECT_EQ(addingTold, QList<bool>{false});
    EXPECT_EQ(section->savedInput(), BlockerInput{});

    // A failed add: the composer opens again with what was written.
    section->restoreInput(input);
    QApplication::processEvents();
    EXPECT_EQ(addingTold.last(), true);
    ASSERT_TRUE(section->composer());
    EXPECT_EQ(section->composer()->input()->text(), QStringLiteral("Legal sign-off"));
    EXPECT_EQ(section->composer()->current().waitsOn, person);
}

TEST_F(TaskBlockersTest, EscapeAndAClickAwayFromAnEmptyComposerCloseIt)
{
    show(QList<Blocker>{});
    open();
    section->composer()->input()->setText(QStringLiteral("draft"));
    QTest::keyClick(blockersTestEditor(section->composer()->input()), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(addingTold, QList<bool>{false});
    EXPECT_EQ(section->savedInput(), BlockerInput{}) << "Escape resets the saved input";
    EXPECT_FALSE(section->composer());

    open();
    section->composer()->input()->setText(QStringLiteral("typed"));
    other->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(section->composer()) << "with text typed the composer stays";

    section->composer()->input()->setText(QString());
    blockersTestEditor(section->composer()->input())->setFocus();
    QApplication::processEvents();
    QTest::mouseClick(other, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(section->composer());
    EXPECT_FALSE(page);
}

TEST_F(TaskBlockersTest, EscapeInsideTheTypedFieldEndsOnlyTheTyping)
{
    show(QList<Blocker>{});
    open();
    BlockerWaitsOnField* field = section->composer()->waitsOnField();
    field->chooseKind(WorkRefKind::link);
    ASSERT_TRUE(field->typedField());
    QTest::keyClick(blockersTestEditor(field->typedField()->input()), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(field->typingKind());
    EXPECT_TRUE(section->composer()) << "the composer stays open";
    EXPECT_TRUE(addingTold.isEmpty());
}

class TaskBlockersNarrowTest : public TaskBlockersTest
{
protected:
    TaskBlockersNarrowTest() : TaskBlockersTest(500) {}
};

TEST_F(TaskBlockersNarrowTest, ANarrowWindowOpensThePanelAndItsCancelResets)
{
    show(QList<Blocker>{});
    open();
    PanelRoute* panel = route();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(section->composerInline());
    ASSERT_TRUE(section->composer());
    EXPECT_TRUE(PanelRoute::of(section->composer()));
    section->composer()->input()->setText(QStringLiteral("x"));
    QTest::keyClick(blockersTestEditor(section->composer()->input()), Qt::Key_Escape);
    ASSERT_TRUE(test::pumpUntil([&] { return !section->panelOpen(); }));
    EXPECT_EQ(addingTold, QList<bool>{false});
    EXPECT_EQ(section->savedInput(), BlockerInput{});

    open();
    ASSERT_TRUE(route());
    QSignalSpy added(section, &TaskBlockers::addRequested);
    section->composer()->input()->setText(QStringLiteral(" Vendor "));
    section->composer()->saveButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !added.isEmpty(); }));
    EXPECT_EQ(added.first().first().value<BlockerInput>().reason, QStringLiteral("Vendor"));
    EXPECT_FALSE(section->panelOpen());
}

// A child not on its way out (taken-away children are hidden first).
QWidget* blockersTestShownChild(const QWidget* root, const QString& name)
{
    for (QWidget* widget : root->findChildren<QWidget*>(name)) {
        bool hidden = false;
        for (const QWidget* at = widget; at && at != root; at = at->parentWidget())
            hidden = hidden || at->isHidden();
        if (!hidden)
            return widget;
    }
    return nullptr;
}

TEST(BlockerWaitsOnFieldTest, KindsTypingAndClearing)
{
    BlockerWaitsOnField field;
    QList<std::optional<WorkRef>> changes;
    QObject::connect(&field, &BlockerWaitsOnField::changed, &field,
                     [&changes](const std::optional<WorkRef>& ref) { changes.append(ref); });
    QSignalSpy picks(&field, &BlockerWaitsOnField::pickRequested);
    for (const char* kind : {"task", "actor", "contact", "document", "message", "link"})
        EXPECT_TRUE(blockersTestShownChild(&field, QStringLiteral("blocker-waits-on-") + QLatin1String(kind))) << kind;
    EXPECT_FALSE(blockersTestShownChild(&field, QStringLiteral("blocker-waits-on-room")));

    field.chooseKind(WorkRefKind::document);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_FALSE(field.typingKind()) << "pickers are the owner's";

    field.chooseKind(WorkRefKind::link);
    BlockerTypedRefField* typed = field.typedField();
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->objectName(), QStringLiteral("blocker-waits-on-link-field"));
    typed->input()->setText(QStringLiteral("intranet"));
    typed->add();
    EXPECT_TRUE(typed->isInvalid());
    EXPECT_EQ(typed->invalidText(), QStringLiteral("That isn't a web address"));
    typed->input()->setText(QStringLiteral("example.com"));
    EXPECT_FALSE(typed->isInvalid()) << "a change clears the caption";
    typed->add();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0]->url, QStringLiteral("https://example.com"));
    QApplication::processEvents();
    field.setCurrent(changes[0]);
    EXPECT_FALSE(blockersTestShownChild(&field, QStringLiteral("blocker-waits-on-task"))) << "a choice hides the kinds";
    auto* clear = dynamic_cast<AppIconButton*>(blockersTestShownChild(&field, QStringLiteral("blocker-waits-on-clear")));
    ASSERT_TRUE(clear);
    clear->activate();
    EXPECT_EQ(changes.last(), std::nullopt);
    QApplication::processEvents();
    EXPECT_TRUE(blockersTestShownChild(&field, QStringLiteral("blocker-waits-on-task")));

    field.chooseKind(WorkRefKind::contact);
    typed = field.typedField();
    typed->input()->setText(QStringLiteral("   "));
    EXPECT_FALSE(typed->addButton()->interactionEnabled());
    QTest::keyClick(blockersTestEditor(typed->input()), Qt::Key_Return);
    EXPECT_EQ(changes.size(), 2) << "Enter on a blank contact does nothing";
    EXPECT_FALSE(typed->isInvalid());

    field.setCurrent(std::nullopt);
    field.chooseKind(WorkRefKind::message);
    typed = field.typedField();
    typed->input()->setText(QStringLiteral("https://h.io/app/chat/r1"));
    typed->add();
    EXPECT_EQ(typed->invalidText(), QStringLiteral("That isn't a message link"));
}

} // namespace
} // namespace tolvik
