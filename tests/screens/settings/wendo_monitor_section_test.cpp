#include "screens/settings/ai/wendo_monitor_section.h"

#include "providers/admin/wendo_monitor_providers.h"
#include "providers/state/state_container.h"
#include "services/admin/wendo_monitor_service.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "utils/json/json.h"
#include "widgets/display/clamped_text.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/app_label.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

// Answers what the test put in; records the saves.
class WendoSectionFakeService final : public WendoMonitorService
{
public:
    QCoro::Task<WendoSummary> getSummary(int) override { co_return WendoSummary::fromJson(summary); }
    QCoro::Task<QList<WendoRun>> getRuns(std::optional<QString>, int) override
    {
        co_return wendoRunsFromReply(Json{{"runs", runs}});
    }
    QCoro::Task<WendoRun> getRunDetail(QString runId) override
    {
        for (const Json& run : runs) {
            if (run["id"] == runId.toStdString())
                co_return WendoRun::fromJson(run);
        }
        throw std::runtime_error("No such run.");
    }
    QCoro::Task<QList<ByModelRow>> getByModel(int) override { co_return byModelRowsFromReply(Json{{"models", models}}); }
    QCoro::Task<UserUsage> getUserUsage() override { co_return UserUsage::fromJson(usage); }
    QCoro::Task<UserUsageRow> setUserCapOverride(QString userId, double cap) override
    {
        userCaps.append({userId, cap});
        co_return UserUsageRow::fromJson(Json{{"user_id", userId.toStdString()}});
    }
    QCoro::Task<GlobalLimit> getGlobalLimit() override { co_return GlobalLimit::fromJson(global); }
    QCoro::Task<GlobalLimit> setGlobalLimit(qint64 cap) override
    {
        globalCaps.append(cap);
        if (refuseGlobal)
            throw std::runtime_error("Cap too high");
        co_return GlobalLimit::fromJson(global);
    }

    Json summary = Json::object();
    Json runs = Json::array();
    Json models = Json::array();
    Json usage = Json::object();
    Json global = Json::object();
    bool refuseGlobal = false;
    QList<QPair<QString, double>> userCaps;
    QList<qint64> globalCaps;
};

QStringList wendoSectionTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root))
            texts.append(label->text());
    }
    return texts;
}


class WendoMonitorSectionTest : public ::testing::Test
{
protected:
    void SetUp() override { state.read(wendoMonitorServiceProvider).setState(&service); }
    void TearDown() override
    {
        section = nullptr;
        window.reset();
    }
    WendoMonitorSection* open(int tab = 0)
    {
        window = std::make_unique<test::SnackWindow>(1000, 800);
        auto* layout = new QVBoxLayout(&window->window);
        section = new WendoMonitorSection(state);
        layout->addWidget(section);
        section->selectTab(tab);
        section->show();
        return section;
    }
    template <typename W>
    W* find(const QString& name)
    {
        return section->currentTab() ? section->currentTab()->findChild<W*>(name) : nullptr;
    }
    template <typename W>
    QList<W*> all()
    {
        return section->currentTab() ? section->currentTab()->findChildren<W*>() : QList<W*>{};
    }
    WendoStatTile* tile(const char* label) { return find<WendoStatTile>(QStringLiteral("wendo-tile-") + QString::fromLatin1(label)); }

    WendoSectionFakeService service;
    StateContainer state;
    std::unique_ptr<test::SnackWindow> window;
    WendoMonitorSection* section = nullptr;
};

TEST_F(WendoMonitorSectionTest, TheTilesShowTheFiguresInTheirColoursAndTheNoteSitsBeforeByModel)
{
    service.summary = Json{{"total", 12}, {"success_rate", 0.456}, {"failure_rate", 0}, {"running", 0},
                           {"cost_usd", 1.5}, {"truncated", true}};
    service.models = Json::array({Json{{"model", "m1"}, {"runs", 3}, {"success_rate", 0.5}, {"latency_ms", {{"p95", 450}}}}});
    open();
    ASSERT_TRUE(test::pumpUntil([&] { return tile("Success") != nullptr; }));
    const struct
    {
        const char* label;
        const char* value;
        WendoTone tone;
    } cases[] = {
        {"Success", "46%", WendoTone::success}, {"Failure", "0%", WendoTone::normal}, {"Runs", "12", WendoTone::normal},
        {"p95", "—", WendoTone::normal},        {"Cost", "$1.5000", WendoTone::normal}, {"Running", "0", WendoTone::normal},
    };
    for (const auto& c : cases) {
        WendoStatTile* shown = tile(c.label);
        ASSERT_NE(shown, nullptr) << c.label;
        EXPECT_EQ(shown->value(), QString::fromUtf8(c.value)) << c.label;
        EXPECT_EQ(shown->tone(), c.tone) << c.label;
        EXPECT_NEAR(double(shown->width()) / shown->height(), 2.4, 0.05) << c.label;
    }
    auto* note = find<QLabel>(QStringLiteral("wendo-truncated"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Showing most recent runs only — metrics may be partial."));
    SectionLabel* heading = all<SectionLabel>().value(0);
    ASSERT_NE(heading, nullptr);
    EXPECT_GT(note->mapTo(section, QPoint()).y(), tile("Running")->mapTo(section, QPoint()).y());
    EXPECT_LT(note->mapTo(section, QPoint()).y(), heading->mapTo(section, QPoint()).y());
    ASSERT_TRUE(test::pumpUntil([&] { return find<QLabel>(QStringLiteral("wendo-model-p95")) != nullptr; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("wendo-model-p95"))->text(), QStringLiteral("0.45s"));

    // Failing figures, running runs: the warning colours.
    service.summary = Json{{"failure_rate", 0.2}, {"running", 2}, {"latency_ms", {{"p95", 999}}}};
    section->refreshAll();
    ASSERT_TRUE(test::pumpUntil([&] { return tile("Failure") && tile("Failure")->tone() == WendoTone::danger; }));
    EXPECT_EQ(tile("Running")->tone(), WendoTone::accent);
    EXPECT_EQ(tile("p95")->value(), QStringLiteral("1.00s"));
}

TEST_F(WendoMonitorSectionTest, OneRunOpensAtATimeAndRowsSayWhatWentWrong)
{
    service.runs = Json::array({Json{{"id", "r1"}, {"status", "failed"}, {"model", "m1"}, {"feature", "chat"},
                                     {"error_message", "Boom"}, {"failure_kind", "timeout"}},
                                Json{{"id", "r2"}, {"status", "queued"}, {"feature", "chat"}, {"latency_ms", 1000},
                                     {"input_tokens", 5}}});
    open(1);
    auto* runs = static_cast<RunsTab*>(section->currentTab());
    ASSERT_TRUE(test::pumpUntil([&] { return runs->rowOf(QStringLiteral("r2")) != nullptr; }));
    EXPECT_EQ(runs->rowOf(QStringLiteral("r1"))->findChild<ClampedText*>(QStringLiteral("wendo-run-subtitle"))->text(),
              QStringLiteral("Boom"));
    EXPECT_EQ(runs->rowOf(QStringLiteral("r2"))->findChild<ClampedText*>(QStringLiteral("wendo-run-subtitle"))->text(),
              QStringLiteral("chat"));
    QWidget* second = runs->rowOf(QStringLiteral("r2"));
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("wendo-run-title"))->text(), QStringLiteral("—"));
    EXPECT_EQ(second->findChild<QWidget*>(QStringLiteral("wendo-run-dot"))->property("tone").toInt(),
              int(WendoTone::neutral));

    runs->tapRun(QStringLiteral("r1"));
    ASSERT_TRUE(test::pumpUntil([&] { return section->findChild<WendoRunDetail*>() != nullptr; }));
    EXPECT_EQ(section->findChild<WendoRunDetail*>()->headerTone(), WendoTone::danger);
    EXPECT_TRUE(wendoSectionTexts(section).contains(QStringLiteral("failed · timeout")));

    runs->tapRun(QStringLiteral("r2"));
    EXPECT_EQ(state.read(wendoExpandedRunProvider).state(), QStringLiteral("r2"));
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto details = section->findChildren<WendoRunDetail*>();
        return details.size() == 1 && details[0]->isVisibleTo(section)
            && wendoSectionTexts(section).contains(QStringLiteral("Latency: 1.0s   Tokens: 5"));
    }));
    EXPECT_EQ(section->findChild<WendoRunDetail*>()->headerTone(), WendoTone::success);

    runs->tapRun(QStringLiteral("r2"));
    EXPECT_FALSE(state.read(wendoExpandedRunProvider).state());
    test::drainEvents();
    EXPECT_TRUE(section->findChildren<WendoRunDetail*>().isEmpty());
}

TEST_F(WendoMonitorSectionTest, TheGlobalCardFillsOnceSavesOnlyWholeCapsAndShowsATrip)
{
    service.global = Json{{"month", "2026-12"}, {"spent", 2100.4}, {"cap", 2000}, {"base_cap", 1000},
                          {"enabled", true}, {"tripped", true}};
    open(2);
    auto* limits = static_cast<LimitsTab*>(section->currentTab());
    ASSERT_TRUE(test::pumpUntil([&] { return limits->globalCard() != nullptr; }));
    WendoGlobalLimitCard* card = limits->globalCard();
    EXPECT_EQ(card->field()->text(), QStringLiteral("3000"));
    EXPECT_EQ(card->spendText(), QStringLiteral("₹2100 / ₹2000 · TRIPPED"));
    EXPECT_EQ(card->button()->label(), QStringLiteral("Raise limit"));
    EXPECT_EQ(card->borderColor(), wendoToneColor(WendoTone::error));

    for (const char* ignored : {"0", "-5", "12.5", "x", ""}) {
        card->field()->setText(QString::fromLatin1(ignored));
        card->save();
    }
    test::drainEvents();
    EXPECT_TRUE(service.globalCaps.isEmpty());

    card->field()->setText(QStringLiteral(" 2500 "));
    service.global["tripped"] = false;
    card->save();
    ASSERT_TRUE(test::pumpUntil([&] { return !card->isSaving() && card->button()->label() == QStringLiteral("Set limit"); }));
    EXPECT_EQ(service.globalCaps, QList<qint64>{2500});
    EXPECT_EQ(limits->globalCard(), card) << "a reload keeps the card";
    EXPECT_EQ(card->field()->text(), QStringLiteral(" 2500 ")) << "and what was typed";
    EXPECT_NE(card->borderColor(), wendoToneColor(WendoTone::error));

    service.refuseGlobal = true;
    card->save();
    ASSERT_TRUE(test::pumpUntil([&] { return window->snacks->currentText() == QStringLiteral("Failed: Cap too high"); }));
    EXPECT_FALSE(card->isSaving());
}

TEST_F(WendoMonitorSectionTest, UsersShowWithoutAnEnabledLimitAndTheCapDialogSavesFromOne)
{
    service.global = Json{{"enabled", false}, {"cap", 100}};
    service.usage = Json{{"cap_default", 300},
                         {"users", Json::array({Json{{"user_id", "4f1c9a7e22b0"}, {"user_name", ""}, {"spent_inr", 12.5},
                                                     {"cap_inr", 500}, {"override", 500}},
                                                Json{{"user_id", "u2"}, {"user_name", "Ada"}, {"over_cap", true}}})}};
    open(2);
    auto* limits = static_cast<LimitsTab*>(section->currentTab());
    ASSERT_TRUE(test::pumpUntil([&] { return section->findChildren<WendoUserRow*>().size() == 2; }));
    EXPECT_EQ(limits->globalCard(), nullptr);
    const QList<WendoUserRow*> rows = section->findChildren<WendoUserRow*>();
    EXPECT_EQ(rows[0]->titleText(), QStringLiteral("4f1c9a7e"));
    EXPECT_EQ(rows[0]->subtitleText(), QStringLiteral("₹12.50 / ₹500 (override)"));
    EXPECT_FALSE(rows[0]->showsOver());
    EXPECT_TRUE(rows[1]->showsOver());

    rows[0]->tap();
    WendoCapDialog* dialog = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (dialog = window->window.findChild<WendoCapDialog*>()) != nullptr; }));
    EXPECT_EQ(dialog->title(), QStringLiteral("Set cap for 4f1c9a7e"));
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("800"));
    for (const char* kept : {"0.5", "x", ""}) {
        dialog->field()->setText(QString::fromLatin1(kept));
        EXPECT_FALSE(dialog->save()) << kept;
    }
    test::drainEvents();
    EXPECT_NE(window->window.findChild<WendoCapDialog*>(), nullptr) << "still open";
    dialog->field()->setText(QStringLiteral("1"));
    EXPECT_EQ(dialog->save(), 1.0);
    ASSERT_TRUE(test::pumpUntil([&] { return service.userCaps.size() == 1; }));
    EXPECT_EQ(service.userCaps.first(), (QPair<QString, double>{QStringLiteral("4f1c9a7e22b0"), 1.0}));
}

TEST_F(WendoMonitorSectionTest, TheWindowPickerSetsTheProviderAndTheTabStartsOverAtOverview)
{
    open(1);
    EXPECT_EQ(section->selectedTab(), 1);
    OptionPicker* picker = section->windowPicker();
    picker->menu()->open();
    ASSERT_EQ(picker->menu()->rows().size(), 4);
    qobject_cast<MenuRow*>(picker->menu()->rows().value(2))->activate();
    EXPECT_EQ(state.read(wendoWindowProvider).state(), 30);
    state.read(wendoWindowProvider).setState(90);
    EXPECT_EQ(section->windowPicker()->value().toInt(), 90);
    EXPECT_EQ(section->windowPicker()->shownText(), QStringLiteral("90d"));
    window.reset();
    open();
    EXPECT_EQ(section->selectedTab(), 0);
    EXPECT_EQ(state.read(wendoWindowProvider).state(), 90) << "the window outlives the section";
}

} // namespace
} // namespace tolvik
