#include "widgets/computers/computer_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "utils/async/completer.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/computers/fake_computer_commands.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

Json computerCardEntry(bool administers)
{
    return Json{{"id", "desk"},
                {"kind", "personal"},
                {"location", "desk"},
                {"state", "online"},
                {"display_name", "Desk"},
                {"platform", "linux"},
                {"host_version", "0.1.0"},
                {"can_use", true},
                {"can_administer", administers},
                {"shell_enabled", false},
                {"pending_update", {{"kind", "host"}, {"version", "0.4.0"}, {"sessions", 1}}},
                {"capabilities",
                 {{"terminal", {{"ready", true}, {"interactive", true}, {"persistent", false}, {"detail", "tmux 3"}}},
                  {"gpu", {{"ready", false}, {"detail", "No driver"}}}}},
                {"in_use", {{"terminal", 2}}},
                {"resources",
                 {{{"kind", "repository"}, {"id", "r1"}, {"target_ref", {{"path", "/src/tolvik"}}}, {"busy", false}},
                  {{"kind", "file"}, {"id", "f1"}}}}};
}

class ComputerCardTest : public ::testing::Test
{
protected:
    ComputerCard* show(const Json& entry)
    {
        card = new ComputerCard(entry, commands, &window.window);
        card->resize(600, 1000); // room for the open details
        card->show();
        return card;
    }
    template<typename W = QWidget>
    W* part(const char* name) const
    {
        QCoreApplication::processEvents(); // children added to a shown widget show on the next turn
        for (W* widget : card->findChildren<W*>(QString::fromLatin1(name))) {
            if (widget->isVisibleTo(card))
                return widget;
        }
        return nullptr;
    }
    QString text(const char* name) const
    {
        auto* label = part<QLabel>(name);
        return label ? label->text() : QString();
    }
    static void tap(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
    }
    QString snack() const { return window.snacks->currentText(); }

    test::FakeComputerCommands commands; // outlives the widgets in the window
    test::SnackWindow window{900, 1100};
    ComputerCard* card = nullptr;
};

TEST_F(ComputerCardTest, AnAdministratorSeesTheHintTheUpdateAndTheChanges)
{
    show(computerCardEntry(true));
    EXPECT_EQ(text("computerCard.connection"), QStringLiteral("· linux · Connected"));
    EXPECT_TRUE(text("computerCard.hint").startsWith(QStringLiteral("This computer runs an older host")));
    EXPECT_NE(part("computerCard.updateNow"), nullptr);
    EXPECT_EQ(part<AppButton>("computerCard.name")->label(), QStringLiteral("Desk"));

    QStringList badges;
    for (AppBadge* badge : card->findChildren<AppBadge*>(QStringLiteral("computerCard.capability")))
        badges.append(badge->config().label + (badge->config().icon ? QStringLiteral("+check") : QString()));
    EXPECT_EQ(badges, (QStringList{QStringLiteral("Terminal (2 running)+check"), QStringLiteral("gpu")}));
    QStringList details;
    for (QLabel* line : card->findChildren<QLabel*>(QStringLiteral("computerCard.capabilityDetail")))
        details.append(line->text());
    EXPECT_EQ(details, QStringList{QStringLiteral("No driver")}) << "a ready capability keeps its detail in the tooltip";

    card->setExpanded(true);
    EXPECT_EQ(part<AppButton>("computerCard.rotation")->label(), QStringLiteral("Disable"));
    EXPECT_EQ(part<AppButton>("computerCard.shell")->label(), QStringLiteral("Enable shell"));
    EXPECT_TRUE(part<AppButton>("computerCard.shell")->interactionEnabled());
    EXPECT_NE(part("computerCard.revoke"), nullptr);
    EXPECT_NE(part("computerCard.addRepository"), nullptr);
    EXPECT_NE(part("computerCard.removeRepository"), nullptr);
    EXPECT_EQ(card->findChildren<QWidget*>(QStringLiteral("computerCard.repository")).size(), 1) << "only repositories";
}

TEST_F(ComputerCardTest, SomeoneWhoCannotAdministerSeesNoHintUpdateOrChanges)
{
    Json entry = computerCardEntry(false);
    entry["can_use"] = false;
    show(entry);
    EXPECT_EQ(part("computerCard.hint"), nullptr);
    EXPECT_EQ(part("computerCard.updateNow"), nullptr);
    EXPECT_EQ(part<AppButton>("computerCard.name"), nullptr) << "the name is plain text";
    card->setExpanded(true);
    for (const char* change : {"computerCard.rotation", "computerCard.shell", "computerCard.revoke",
                               "computerCard.addRepository", "computerCard.removeRepository"})
        EXPECT_EQ(part(change), nullptr) << change;
    EXPECT_EQ(card->findChildren<QWidget*>(QStringLiteral("computerCard.repository")).size(), 1);
    card->startEditingName();
    EXPECT_FALSE(card->isEditingName());
}

TEST_F(ComputerCardTest, AnOfflineComputerNeverSeenAndAnUpdateOfAComputerNotOnline)
{
    Json entry = computerCardEntry(true);
    entry["state"] = "offline";
    entry.erase("platform");
    entry["host_version"] = "0.3.0";
    show(entry);
    EXPECT_EQ(text("computerCard.connection"), QStringLiteral("· Never connected"));
    EXPECT_EQ(part("computerCard.updateNow"), nullptr);
    EXPECT_TRUE(text("computerCard.hint").startsWith(QStringLiteral("Offline.")));
}

TEST_F(ComputerCardTest, TheUpdateConfirmationCountsTheSessions)
{
    EXPECT_EQ(ComputerCard::updateConfirmText(Json{{"version", "0.4.0"}, {"sessions", 1}}),
              QStringLiteral("The host restarts into 0.4.0 and ends the session running outside tmux. What is running in "
                             "it cannot be recovered."));
    EXPECT_EQ(ComputerCard::updateConfirmText(Json{{"version", "0.4.0"}}),
              QStringLiteral("The host restarts into 0.4.0 and ends 0 sessions running outside tmux. What is running in "
                             "them cannot be recovered."));
}

TEST_F(ComputerCardTest, AChangeIsBusyUntilItEndsAndTellsHowItWent)
{
    show(computerCardEntry(true));
    card->setExpanded(true);
    Completer<Json> gate;
    commands.answer = [&](const test::FakeComputerCommands::Call&) { return gate.task(); };
    tap(part("computerCard.rotation"));
    ASSERT_EQ(commands.calls.size(), 1);
    EXPECT_EQ(commands.calls.last().body, (Json{{"enabled", false}}));
    EXPECT_TRUE(card->isBusy());
    EXPECT_FALSE(part<AppButton>("computerCard.revoke")->interactionEnabled());
    gate.complete(Json::object());
    ASSERT_TRUE(test::pumpUntil([&] { return !card->isBusy(); }));
    EXPECT_EQ(snack(), QStringLiteral("Taken out of rotation."));

    commands.answer = [](const test::FakeComputerCommands::Call&) -> QCoro::Task<Json> {
        throw std::runtime_error("Exception: Shells are off here");
        co_return Json();
    };
    tap(part("computerCard.shell"));
    ASSERT_TRUE(test::pumpUntil([&] { return !card->isBusy() && snack() == QStringLiteral("Shells are off here"); }));
    EXPECT_EQ(commands.calls.last().body, (Json{{"shell_enabled", true}}));
    EXPECT_TRUE(part<AppButton>("computerCard.shell")->interactionEnabled());
}

TEST_F(ComputerCardTest, TheShellNeedsAnInteractiveTerminal)
{
    Json entry = computerCardEntry(true);
    entry["capabilities"] = Json{{"terminal", {{"ready", true}, {"interactive", false}}}};
    show(entry);
    card->setExpanded(true);
    EXPECT_FALSE(part<AppButton>("computerCard.shell")->interactionEnabled());
}

TEST_F(ComputerCardTest, ARenameSendsOnlyANewName)
{
    show(computerCardEntry(true));
    card->startEditingName();
    auto* field = part<AppInput>("computerCard.renameField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Desk"));
    field->setText(QStringLiteral("  Desk "));
    tap(part("computerCard.saveName"));
    EXPECT_TRUE(commands.calls.isEmpty()) << "an unchanged name sends nothing";
    EXPECT_FALSE(card->isEditingName());

    card->startEditingName();
    EXPECT_EQ(part<AppInput>("computerCard.renameField")->text(), QStringLiteral("  Desk ")) << "the field keeps its text";
    part<AppInput>("computerCard.renameField")->setText(QStringLiteral(" Build box "));
    tap(part("computerCard.saveName"));
    ASSERT_TRUE(test::pumpUntil([&] { return !card->isBusy(); }));
    ASSERT_EQ(commands.calls.size(), 1);
    EXPECT_EQ(commands.calls.last().body, (Json{{"display_name", "Build box"}}));
    EXPECT_FALSE(card->isEditingName());
    EXPECT_FALSE(window.snacks->isShowing()) << "a rename says nothing when it works";
}

TEST_F(ComputerCardTest, RemovingARepositoryClosesAndClearsTheOpenForm)
{
    show(computerCardEntry(true));
    card->setExpanded(true);
    tap(part("computerCard.addRepository"));
    ComputerRepositorySection* section = card->repositories();
    ASSERT_TRUE(section->formOpen());
    auto* add = part<AppButton>("computerCard.addRepositoryButton");
    EXPECT_FALSE(add->interactionEnabled()) << "no path yet";
    part<AppInput>("computerCard.repositoryPath")->setText(QStringLiteral("  /src/app "));
    EXPECT_TRUE(part<AppButton>("computerCard.addRepositoryButton")->interactionEnabled());
    QWidget* removeButton = part("computerCard.removeRepository");
    ASSERT_NE(removeButton, nullptr);
    tap(removeButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !section->isBusy(); }));
    EXPECT_EQ(commands.calls.last().op, QStringLiteral("removeResource"));
    EXPECT_EQ(commands.calls.last().args, (QStringList{QStringLiteral("desk"), QStringLiteral("r1")}));
    EXPECT_FALSE(section->formOpen());
    EXPECT_TRUE(section->pathText().isEmpty());

    card->setEntry(computerCardEntry(true));
    EXPECT_TRUE(card->isExpanded()) << "a new entry keeps the card's own state";
    tap(part("computerCard.addRepository"));
    part<AppInput>("computerCard.repositoryPath")->setText(QStringLiteral("  /src/app "));
    part<AppInput>("computerCard.repositoryName")->setText(QStringLiteral(" App"));
    tap(part("computerCard.addRepositoryButton"));
    ASSERT_TRUE(test::pumpUntil([&] { return !section->isBusy(); }));
    EXPECT_EQ(commands.calls.last().args, (QStringList{QStringLiteral("desk"), QStringLiteral(" App"), QStringLiteral("/src/app")}));
}

} // namespace
} // namespace tolvik
