#include "widgets/groups/group_header.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/app_input.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include <deque>
#include <memory>

namespace tolvik {
namespace {

class GroupHeaderTest : public ::testing::Test
{
protected:
    GroupHeaderInputs inputs(bool manage = true)
    {
        GroupHeaderInputs made;
        made.group.id = QStringLiteral("g-sales");
        made.group.name = QStringLiteral("Sales");
        made.group.description = QStringLiteral("Sells things");
        made.group.groupKind = QStringLiteral("other");
        made.peopleCount = 1;
        made.guestCount = 1;
        made.mayManage = manage;
        return made;
    }
    GroupHeaderWrites writes()
    {
        GroupHeaderWrites made;
        made.rename = [this](QString name) -> QCoro::Task<bool> {
            sent << QStringLiteral("name ") + name;
            answers.emplace_back();
            return answers.back().task();
        };
        made.setPurpose = [this](std::optional<QString> purpose) -> QCoro::Task<bool> {
            sent << QStringLiteral("purpose ") + purpose.value_or(QStringLiteral("<none>"));
            co_return true;
        };
        made.setKind = [this](QString kind) -> QCoro::Task<bool> {
            sent << QStringLiteral("kind ") + kind;
            answers.emplace_back();
            return answers.back().task();
        };
        made.scheduler = &clock;
        return made;
    }
    static void typeInto(AppInput* field, const QString& text)
    {
        if (auto* line = qobject_cast<QLineEdit*>(field->editor()))
            line->setText(text);
        else if (auto* edit = qobject_cast<QPlainTextEdit*>(field->editor()))
            edit->setPlainText(text);
    }
    bool snackSays(const QString& text)
    {
        return test::pumpUntil([&] {
            clock.advanceMs(100);
            return window.snacks->isShowing() && window.snacks->currentText() == text;
        });
    }

    test::FakeClock clock;
    test::SnackWindow window{900, 600};
    QStringList sent;
    std::deque<Completer<bool>> answers;
};

TEST_F(GroupHeaderTest, PillsAndReadOnlyForSomeoneWhoMayNotManage)
{
    auto header = std::make_unique<GroupHeader>(inputs(false), writes(), &window.window);
    header->show();
    EXPECT_FALSE(header->nameField()->isEditable());
    EXPECT_FALSE(header->purposeField()->isEditable());
    EXPECT_EQ(header->kindPicker()->menu(), nullptr);
    EXPECT_EQ(header->kindPicker()->accessibleText(), QStringLiteral("Kind: Other"));
    auto* count = header->findChild<TagPill*>(QStringLiteral("group-people-count"));
    auto* guests = header->findChild<TagPill*>(QStringLiteral("group-guests"));
    ASSERT_TRUE(count && guests);
    EXPECT_EQ(count->label(), QStringLiteral("1 person"));
    EXPECT_EQ(guests->label(), QStringLiteral("includes 1 guest"));
    EXPECT_EQ(header->findChild<QWidget*>(QStringLiteral("group-open-chat"))->isVisibleTo(header.get()), false);
}

// Product then Function: the first failing after the second was sent tells its failure, but the
// picker keeps showing Function until the second settles.
TEST_F(GroupHeaderTest, TheNewestKindDecidesWhatThePickerShows)
{
    GroupHeader header(inputs(), writes(), &window.window);
    header.changeKind(QStringLiteral("product"));
    header.changeKind(QStringLiteral("function"));
    EXPECT_EQ(sent, (QStringList{QStringLiteral("kind product"), QStringLiteral("kind function")}));
    answers[0].complete(false);
    test::drainEvents();
    EXPECT_EQ(header.shownKind(), QStringLiteral("function"));
    EXPECT_TRUE(snackSays(QStringLiteral("Couldn't change what the group is")));
    answers[1].complete(false);
    test::drainEvents();
    EXPECT_EQ(header.shownKind(), QStringLiteral("other"));
}

TEST_F(GroupHeaderTest, APurposeTypedBeforeThePageGoesIsStillSent)
{
    auto header = std::make_unique<GroupHeader>(inputs(), writes(), &window.window);
    typeInto(header->purposeField(), QStringLiteral("  Sells more  "));
    EXPECT_TRUE(header->purposePending());
    clock.advanceMs(300);
    EXPECT_TRUE(sent.isEmpty());
    header.reset();
    EXPECT_EQ(sent, QStringList{QStringLiteral("purpose Sells more")});

    // 600 ms of quiet sends it; clearing it sends none.
    header = std::make_unique<GroupHeader>(inputs(), writes(), &window.window);
    typeInto(header->purposeField(), QString());
    clock.advanceMs(599);
    EXPECT_EQ(sent.size(), 1);
    clock.advanceMs(1);
    EXPECT_EQ(sent.last(), QStringLiteral("purpose <none>"));
}

TEST_F(GroupHeaderTest, AFailedRenameIsToldAndTheStoredNameComesBack)
{
    GroupHeader header(inputs(), writes(), &window.window);
    typeInto(header.nameField(), QStringLiteral("   "));
    header.commitName();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(header.nameField()->text(), QStringLiteral("Sales"));

    typeInto(header.nameField(), QStringLiteral(" Outbound "));
    header.commitName();
    EXPECT_EQ(sent, QStringList{QStringLiteral("name Outbound")});
    answers[0].complete(false);
    EXPECT_TRUE(snackSays(QStringLiteral("Couldn't save the name")));
    EXPECT_EQ(header.nameField()->text(), QStringLiteral("Sales"));

    // Without the keyboard in the field, a newer record's name shows.
    GroupHeaderInputs renamed = inputs();
    renamed.group.name = QStringLiteral("Revenue");
    header.setInputs(renamed);
    EXPECT_EQ(header.nameField()->text(), QStringLiteral("Revenue"));
}

} // namespace
} // namespace tolvik
