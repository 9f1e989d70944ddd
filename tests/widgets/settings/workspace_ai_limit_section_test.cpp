#include "screens/settings/ai/workspace_ai_limit_section.h"

#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_ai_limit_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/gateway/chat_inbox_router.h"
#include "support/pump_until.h"
#include "support/ui/shown_widgets.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "screens/settings/ai/ai_limit_form.h"
#include "widgets/display/ai_spend.h"
#include "widgets/display/cycle_progress_track.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

class WorkspaceAiLimitSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<ProviderOverride> overrides;
        overrides.push_back(workspaceAiLimitProvider.overrideWith([this](StateContainer&) {
            WorkspaceAiLimitNotifier::Deps deps;
            deps.userId = QString();
            deps.router = &router;
            deps.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
            deps.get = [this](QString) -> QCoro::Task<WorkspaceAiLimit> {
                ++reads;
                if (!answer)
                    co_return co_await gate.task();
                if (answer->is_string())
                    throw BackendJsonClient::refusal(503, Json{{"detail", answer->get<std::string>()}});
                co_return WorkspaceAiLimit::fromJson(*answer);
            };
            deps.patch = [this](QString, std::optional<double> limit) -> QCoro::Task<WorkspaceAiLimit> {
                saved.append(limit);
                co_await saveGate.task();
                if (refuseSave)
                    throw BackendJsonClient::refusal(422, Json{{"detail", "The limit can't be above the ceiling."}});
                co_return WorkspaceAiLimit::fromJson(*answer).withLimit(limit);
            };
            return std::make_unique<WorkspaceAiLimitNotifier>(std::move(deps));
        }));
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
    }
    void TearDown() override
    {
        window.reset();
        scope.reset();
    }
    WorkspaceAiLimitSection* open(int spacer = 0)
    {
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        auto* layout = new QVBoxLayout(window.get());
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        auto* inside = new QWidget;
        auto* column = new QVBoxLayout(inside);
        if (spacer)
            column->addSpacing(spacer);
        auto* header = new QLabel(QStringLiteral("AI LIMIT"));
        header->setObjectName(QStringLiteral("test-header"));
        section = new WorkspaceAiLimitSection(*scope, QStringLiteral("w1"), header);
        column->addWidget(section);
        column->addStretch(1);
        scroll->setWidget(inside);
        layout->addWidget(scroll);
        this->scroll = scroll;
        window->show();
        return section;
    }
    QStringList labelTexts()
    {
        QStringList texts;
        for (QLabel* label : section->findChildren<QLabel*>()) {
            if (label->isVisibleTo(section))
                texts.append(label->text());
        }
        return texts;
    }
    bool headerShown() { return section->findChild<QLabel*>(QStringLiteral("test-header"))->isVisibleTo(section); }

    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    ChatInboxRouter router{nullptr};
    std::optional<Json> answer;
    Completer<WorkspaceAiLimit> gate;
    Completer<void> saveGate;
    bool refuseSave = false;
    int reads = 0;
    QList<std::optional<double>> saved;
    std::unique_ptr<QWidget> window;
    WorkspaceAiLimitSection* section = nullptr;
    QScrollArea* scroll = nullptr;
};

TEST_F(WorkspaceAiLimitSectionTest, NothingShowsUntilTheRecordThenTheAnchorIsRevealedOnce)
{
    root.read(settingsAnchorProvider).set(SettingsAnchor{QStringLiteral("ai-limit"), QStringLiteral("customize")});
    open(1500);
    ASSERT_TRUE(test::pumpUntil([&] { return reads == 1; }));
    EXPECT_FALSE(headerShown());
    EXPECT_FALSE(section->isShowingAnything());
    EXPECT_TRUE(root.read(settingsAnchorProvider).state()) << "kept until there is something to show";

    gate.complete(WorkspaceAiLimit::fromJson(Json{{"id", "w1"}, {"spent_inr", 5.5}}));
    ASSERT_TRUE(test::pumpUntil([&] { return section->isShowingAnything(); }));
    EXPECT_TRUE(headerShown());
    EXPECT_FALSE(root.read(settingsAnchorProvider).state());
    ASSERT_TRUE(test::pumpUntil([&] { return scroll->verticalScrollBar()->value() > 0; }));
    EXPECT_TRUE(labelTexts().contains(QStringLiteral("Private chats with your own Wendo count toward no workspace.")));
}

TEST_F(WorkspaceAiLimitSectionTest, WithoutACeilingOnlyTheMonthsSpendAndNoLimitShow)
{
    answer = Json{{"id", "w1"}, {"spent_inr", 1234.4}};
    open();
    ASSERT_TRUE(test::pumpUntil([&] { return section->spendRow() != nullptr; }));
    EXPECT_EQ(section->spendRow()->leadingText(), QStringLiteral("₹1,234 spent this month"));
    EXPECT_EQ(section->spendRow()->trailingText(), QStringLiteral("No limit"));
    EXPECT_EQ(section->form(), nullptr);
    EXPECT_FALSE(labelTexts().contains(QStringLiteral("Ceiling")));
}

TEST_F(WorkspaceAiLimitSectionTest, TheTrackFillsAtTheCapAndTheNotesFollowInOrder)
{
    const struct
    {
        Json json;
        double fraction;
    } cases[] = {
        {Json{{"id", "w1"}, {"spent_inr", 750}, {"cap_inr", 500}, {"ceiling_inr", 500}}, 1.0},
        {Json{{"id", "w1"}, {"spent_inr", 10}, {"cap_inr", 0}, {"ceiling_inr", 0}}, 1.0},
        {Json{{"id", "w1"}, {"spent_inr", 125}, {"cap_inr", 500}, {"ceiling_inr", 5000}}, 0.25},
    };
    for (const auto& c : cases) {
        answer = c.json;
        open();
        ASSERT_TRUE(test::pumpUntil([&] { return section->spendRow() && section->spendRow()->track(); }));
        EXPECT_DOUBLE_EQ(section->spendRow()->track()->fraction(), c.fraction) << c.json.dump();
        EXPECT_EQ(section->spendRow()->track()->accessibleName(), QStringLiteral("AI spend this month"));
        scope->invalidate(workspaceAiLimitProvider);
    }

    answer = Json{{"id", "w1"}, {"spent_inr", 5000}, {"cap_inr", 5000}, {"ceiling_inr", 5000},
                  {"ceiling_binds", true}, {"tripped", true}};
    open();
    ASSERT_TRUE(test::pumpUntil([&] { return section->form() != nullptr; }));
    const QStringList texts = labelTexts();
    const qsizetype paused =
        texts.indexOf(QStringLiteral("AI is paused for this workspace until the limit is raised or the month resets."));
    const qsizetype binds = texts.indexOf(QStringLiteral("The limit in force is the ceiling set by the server."));
    ASSERT_GE(paused, 0) << texts.join(QLatin1Char('|')).toStdString();
    ASSERT_GE(binds, 0);
    EXPECT_LT(paused, binds);
    EXPECT_EQ(section->spendRow()->trailingText(), QStringLiteral("of ₹5,000 this month"));
    EXPECT_EQ(section->form()->lineEdit()->placeholderText(), QStringLiteral("Up to ₹5,000"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Ceiling")));
}

TEST_F(WorkspaceAiLimitSectionTest, ARefusedSaveBringsTheRecordBackAndTheFormKeepsTheInputAndError)
{
    answer = Json{{"id", "w1"}, {"spent_inr", 100}, {"cap_inr", 5000}, {"ceiling_inr", 5000}, {"ceiling_binds", true},
                  {"breakdown", {{"teams", Json::array()}, {"people", Json::array({Json{{"id", "p1"}, {"spent_inr", 60}}})},
                                 {"other_people_inr", 40}}}};
    open();
    ASSERT_TRUE(test::pumpUntil([&] { return section->form() != nullptr; }));
    QStringList lists;
    // AiSpendList has no meta-object of its own: found by name, then cast.
    for (QWidget* found : section->findChildren<QWidget*>(QStringLiteral("aiSpendList"))) {
        auto* list = dynamic_cast<AiSpendList*>(found);
        if (!list || !list->isVisibleTo(section))
            continue;
        lists.append(list->shownNames().join(QLatin1Char('|')) + (list->showsEmptyNote() ? QStringLiteral("(empty)") : QString()));
    }
    EXPECT_EQ(lists, (QStringList{QStringLiteral("(empty)"), QStringLiteral("Unnamed|Everyone else")}))
        << "Groups then People; no Embedded Wendo without embeds";

    refuseSave = true;
    AiLimitForm* form = section->form();
    QTest::keyClicks(form->lineEdit(), QStringLiteral("9000"));
    ASSERT_EQ(form->fieldText(), QStringLiteral("9000"));
    form->save();
    ASSERT_TRUE(test::pumpUntil([&] { return saved.size() == 1; }));
    EXPECT_EQ(saved.first(), 9000.0);
    EXPECT_EQ(section->spendRow()->trailingText(), QStringLiteral("of ₹9,000 this month")) << "the preview";
    saveGate.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !form->isSaving(); }));
    EXPECT_EQ(section->form(), form) << "the form lives through the round trip";
    EXPECT_EQ(form->error(), QStringLiteral("The limit can't be above the ceiling."));
    EXPECT_EQ(form->fieldText(), QStringLiteral("9000"));
    EXPECT_EQ(section->spendRow()->trailingText(), QStringLiteral("of ₹5,000 this month"));
}

TEST_F(WorkspaceAiLimitSectionTest, AFirstFailureShowsTheHeaderAndTheErrorOnly)
{
    answer = Json("Server unavailable");
    open();
    ASSERT_TRUE(test::pumpUntil([&] { return section->isShowingAnything(); }));
    EXPECT_TRUE(headerShown());
    EXPECT_TRUE(labelTexts().contains(QStringLiteral("Server unavailable")));
    EXPECT_FALSE(labelTexts().contains(QStringLiteral("Private chats with your own Wendo count toward no workspace.")));
    EXPECT_EQ(section->form(), nullptr);
}

} // namespace tolvik
