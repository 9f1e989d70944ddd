#include "widgets/chat/composer/composer_command_picker.h"

#include "providers/chat/composer/composer_commands_notifier.h"
#include "providers/state/listen.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QTest>

#include <stdexcept>

namespace tolvik::test {
namespace {

QList<ComposerCommand> pickerCommands()
{
    return {{QStringLiteral("plan"), QStringLiteral("Make a plan for the week")},
            {QStringLiteral("Summarize"), QStringLiteral("")},
            {QStringLiteral("todo"), QStringLiteral("Turn a message into a TASK")}};
}

// The picker over a commands holder, as the window binds it.
void pickerFollows(ComposerCommandPicker& picker, ComposerCommandsNotifier& commands)
{
    listen(commands, &picker, [&picker](const ComposerCommandsState& now) { picker.setCommands(now); }, true);
    QObject::connect(&picker, &ComposerCommandPicker::retryRequested, &commands, [&commands] { commands.invalidate(); });
}

QStringList rowNames(const ComposerCommandPicker& picker)
{
    QStringList names;
    for (ComposerCommandRow* row : picker.rows())
        names.append(row->command().name);
    return names;
}

TEST(ComposerCommandFilter, MatchesNameOrSummaryInAnyCase)
{
    const struct
    {
        const char* filter;
        QStringList names;
    } cases[] = {
        {"", {"plan", "Summarize", "todo"}},
        {"   ", {"plan", "Summarize", "todo"}},
        {"SUMM", {"Summarize"}},
        {" task ", {"todo"}},
        {"week", {"plan"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        QStringList names;
        for (const ComposerCommand& command : filterComposerCommands(pickerCommands(), QString::fromUtf8(c.filter)))
            names.append(command.name);
        EXPECT_EQ(names, c.names) << c.filter;
    }
}

TEST(ComposerCommandPicker, FiltersAsTypedAndChoosesARow)
{
    ComposerCommandsNotifier commands(QStringLiteral("u1"),
                                      [](std::optional<QString>) -> QCoro::Task<QList<ComposerCommand>> {
                                          co_return pickerCommands();
                                      });
    ComposerCommandPicker picker(QStringLiteral("t"));
    pickerFollows(picker, commands);
    picker.resize(420, 400);
    picker.show();
    ASSERT_TRUE(pumpUntil([&] { return commands.state().phase == ComposerCommandsPhase::loaded; }));
    // "t" is in "plan"'s summary ("the"), "todo" and "TASK".
    EXPECT_EQ(rowNames(picker), (QStringList{"plan", "todo"}));

    picker.filterField()->setText(QStringLiteral("nothing like it"));
    EXPECT_TRUE(picker.rows().isEmpty());
    EXPECT_TRUE(picker.emptyText()->isVisibleTo(&picker));

    picker.filterField()->setText(QStringLiteral("sum"));
    ASSERT_EQ(rowNames(picker), QStringList{"Summarize"});
    ComposerCommandRow* row = picker.rows().first();
    EXPECT_EQ(row->objectName(), QStringLiteral("composer-command-Summarize"));
    // No summary: a one-line row.
    EXPECT_TRUE(row->summaryLines(400).isEmpty());
    EXPECT_LT(row->heightForWidth(400), ComposerCommandRow(pickerCommands().first()).heightForWidth(400));

    QString chosen;
    QObject::connect(&picker, &ComposerCommandPicker::chosen, &picker, [&chosen](const QString& n) { chosen = n; });
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(chosen, QStringLiteral("Summarize"));
}

TEST(ComposerCommandPicker, RetryAfterAFailedLoadShowsTheSpinnerThenTheList)
{
    int calls = 0;
    Completer<QList<ComposerCommand>> second;
    ComposerCommandsNotifier commands(
        QStringLiteral("u1"), [&](std::optional<QString>) -> QCoro::Task<QList<ComposerCommand>> {
            if (++calls == 1)
                throw std::runtime_error("offline");
            return second.task();
        });
    ComposerCommandPicker picker{QString()};
    pickerFollows(picker, commands);
    picker.resize(420, 400);
    picker.show();
    ASSERT_TRUE(pumpUntil([&] { return commands.state().phase == ComposerCommandsPhase::failed; }));
    EXPECT_TRUE(picker.retryButton()->isVisibleTo(&picker));
    EXPECT_EQ(picker.retryButton()->label(), QStringLiteral("Couldn't load commands. Retry"));

    QTest::mouseClick(picker.retryButton(), Qt::LeftButton);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(picker.spinner()->isVisibleTo(&picker));
    second.complete(pickerCommands());
    ASSERT_TRUE(pumpUntil([&] { return picker.rows().size() == 3; }));
}

TEST(ComposerCommandPicker, AThousandCommandsBuildAScreenfulAndAChangedOneRebindsOnlyItsRow)
{
    QList<ComposerCommand> many;
    for (int i = 0; i < 1000; ++i)
        many.append({QStringLiteral("cmd%1").arg(i), QStringLiteral("Does thing %1").arg(i)});
    int loads = 0;
    ComposerCommandsNotifier commands(QStringLiteral("u1"), [&](std::optional<QString>) -> QCoro::Task<QList<ComposerCommand>> {
        ++loads;
        QList<ComposerCommand> copy = many;
        co_return copy;
    });
    ComposerCommandPicker picker{QString()};
    pickerFollows(picker, commands);
    picker.resize(420, 400);
    picker.show();
    ASSERT_TRUE(pumpUntil([&] { return commands.state().phase == ComposerCommandsPhase::loaded; }));
    drainEvents();
    KeyedList* list = picker.list();
    EXPECT_EQ(list->count(), 1000);
    EXPECT_LE(list->liveRowCount(), (list->viewport()->height() + 2 * list->overscan()) / 30 + 2);
    EXPECT_LT(list->createdRowCount(), 40);

    // The list loads again with one summary changed: only that row is bound again.
    const int binds = picker.bindCount();
    ComposerCommandRow* second = picker.rows().at(1);
    many[1].summary = QStringLiteral("Changed");
    commands.invalidate();
    ASSERT_TRUE(pumpUntil([&] { return loads == 2 && commands.state().phase == ComposerCommandsPhase::loaded; }));
    drainEvents();
    EXPECT_EQ(picker.bindCount(), binds + 1);
    EXPECT_EQ(picker.rows().at(1), second);
    EXPECT_EQ(second->command().summary, QStringLiteral("Changed"));

    // A command far down shows on a recycled row, and its click chooses it.
    list->scrollToKey(QStringLiteral("cmd900"));
    auto* far = static_cast<ComposerCommandRow*>(list->rowForKey(QStringLiteral("cmd900")));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->objectName(), QStringLiteral("composer-command-cmd900"));
    EXPECT_LT(list->createdRowCount(), 60);
    QString chosen;
    QObject::connect(&picker, &ComposerCommandPicker::chosen, &picker, [&chosen](const QString& n) { chosen = n; });
    QTest::mouseClick(far, Qt::LeftButton);
    EXPECT_EQ(chosen, QStringLiteral("cmd900"));
}

} // namespace
} // namespace tolvik::test
