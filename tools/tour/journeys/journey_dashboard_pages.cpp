// The dashboard's sub-pages: the navigation state's sub-feature "act" puts the review in the home
// screen's column; a task's currency is edited from its card and another task kept from its row's
// menu; then "currency" shows the currency dashboard, whose task card opens the task's route.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "core/features/workspace_module.h"
#include "dev_backend.h"
#include "api_context.h"
#include "json_util.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "screens/dashboard/act_view_screen.h"
#include "screens/dashboard/currency_dashboard_screen.h"
#include "store.h"
#include "tasks/task_routes.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/dashboard/currency_history_cards.h"
#include "widgets/dashboard/review_card.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QPointer>
#include <QTest>

namespace {

const QString kJourneyDashboardPages = QStringLiteral("dashboard-pages");
const QString kJourneyPagesEdited = QStringLiteral("tour_review_edited");
const QString kJourneyPagesKept = QStringLiteral("tour_review_kept");

template<typename T>
T* journeyPagesShown(QWidget* window)
{
    for (T* found : window->findChildren<T*>())
        if (found->isVisible())
            return found;
    return nullptr;
}

tolvik::AppButton* journeyPagesPanelButton(QWidget* window, const QString& name)
{
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        for (tolvik::AppButton* button : route->findChildren<tolvik::AppButton*>(name))
            if (button->isVisible())
                return button;
    return nullptr;
}

tolvik::MenuRow* journeyPagesMenuRow(const QString& label)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (tolvik::MenuRow* row : top->findChildren<tolvik::MenuRow*>(QStringLiteral("reviewCardMenuItem")))
            if (row->isVisible() && row->label() == label)
                return row;
    return nullptr;
}

void journeyPagesSeed(TourContext& context, const QString& userId, const QString& workspace)
{
    tolvik::devbackend::Store& store = context.backend->store();
    const auto task = [&](const QString& id, const char* title) {
        tolvik::devbackend::standInPutTask(store, tolvik::Json{{"id", id.toStdString()},
                                                               {"title", title},
                                                               {"created_by", userId.toStdString()},
                                                               {"team_id", workspace.toStdString()},
                                                               {"status", "done"}});
    };
    task(kJourneyPagesEdited, "Tour: rate the launch retro");
    task(kJourneyPagesKept, "Tour: keep the onboarding notes");
    const auto line = [&](const char* currency, qint64 amount, const char* reason) {
        store.appendWalletRow(userId, tolvik::Json{{"id", tolvik::devbackend::newUuid().toStdString()},
                                                   {"currency", currency},
                                                   {"amount", amount},
                                                   {"reason", reason},
                                                   {"task_id", kJourneyPagesEdited.toStdString()},
                                                   {"task_title", "Tour: rate the launch retro"},
                                                   {"created_at", tolvik::devbackend::isoFromMicros(
                                                                      tolvik::devbackend::nowMicros()).toStdString()},
                                                   {"user_id", userId.toStdString()},
                                                   {"team_id", workspace.toStdString()}});
    };
    line("knowledge", 15, "task_completion");
    line("knowledge", 5, "task_output_reward");
}

} // namespace

QCoro::Task<bool> journeyDashboardPages(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window || !context.backend)
        co_return tourFail(context, kJourneyDashboardPages, kJourneyDashboardPages, QStringLiteral("no main window or stand-in"));
    tolvik::StateContainer& state = root->state();
    const std::optional<QString> workspace = state.read(tolvik::activeWorkspaceTeamIdProvider).state();
    const std::optional<QString> userId = state.read(tolvik::walletUserIdProvider).state();
    if (!workspace || !userId)
        co_return tourFail(context, kJourneyDashboardPages, kJourneyDashboardPages, QStringLiteral("no workspace or user"));
    journeyPagesSeed(context, *userId, *workspace);
    (void)co_await state.read(tolvik::taskProvider).list().loadTasks(true);

    // No control sets the sub-feature: the navigation state does.
    tourPrint(QStringLiteral("   opened /home ") + tourOpen(*root, QStringLiteral("/home")));
    state.read(tolvik::navigationProvider).setActiveFeature(QStringLiteral("dashboard"), QStringLiteral("act"));
    auto review = tourCaptureWhen(
        context, kJourneyDashboardPages, QStringLiteral("review"),
        [window] {
            auto* screen = window ? journeyPagesShown<tolvik::ActViewScreen>(window) : nullptr;
            return screen && screen->cardFor(kJourneyPagesEdited);
        },
        QStringLiteral("the review did not show the seeded task"));
    if (!co_await std::move(review))
        co_return false;

    // The task's currency, from its card's editor.
    QPointer<tolvik::ActViewScreen> screen = journeyPagesShown<tolvik::ActViewScreen>(window);
    QTest::mouseClick(screen->cardFor(kJourneyPagesEdited), Qt::LeftButton, {}, QPoint(60, 40));
    tourRestPointer();
    auto sheet = tourWaitUntil([screen] { return screen && screen->editor() && screen->editor()->isVisible(); }, 10000);
    if (!co_await std::move(sheet))
        co_return tourFail(context, kJourneyDashboardPages, QStringLiteral("review-editor"), QStringLiteral("the editor did not open"));
    tourCapture(context, QStringLiteral("review-editor"), QStringLiteral("the card's editor sheet"));
    screen->editor()->currencyButton()->activate();
    auto dialog = tourWaitUntil([screen] { return screen && screen->currencyEditor() && screen->currencyEditor()->isVisible(); }, 10000);
    if (!co_await std::move(dialog))
        co_return tourFail(context, kJourneyDashboardPages, QStringLiteral("review-currency"), QStringLiteral("\"Edit Currency\" did not open"));
    screen->currencyEditor()->knowledgeField()->setText(QStringLiteral("42"));
    screen->currencyEditor()->ratingField()->setText(QStringLiteral("5"));
    journeyPagesPanelButton(window, QStringLiteral("reviewCurrencySave"))->activate();
    tolvik::TaskNotifier* store = &state.read(tolvik::taskProvider);
    auto edited = tourCaptureWhen(
        context, kJourneyDashboardPages, QStringLiteral("review-currency-saved"),
        [store] {
            const std::optional<tolvik::Task> task = store->state().taskById(kJourneyPagesEdited);
            return task && (*task)->knowledgeReward == 42 && (*task)->gratificationRating == 5;
        },
        QStringLiteral("the currency edit did not reach the task"));
    if (!co_await std::move(edited))
        co_return false;

    // "Keep" from the other task's row menu: a message for a second, nothing written.
    if (!screen || !screen->cardFor(kJourneyPagesKept))
        co_return tourFail(context, kJourneyDashboardPages, QStringLiteral("review-keep"), QStringLiteral("the second task is not on screen"));
    screen->cardFor(kJourneyPagesKept)->openActionsMenu();
    auto menu = tourWaitUntil([] { return journeyPagesMenuRow(QStringLiteral("Keep")) != nullptr; }, 10000);
    if (!co_await std::move(menu))
        co_return tourFail(context, kJourneyDashboardPages, QStringLiteral("review-keep"), QStringLiteral("the row menu offered no \"Keep\""));
    journeyPagesMenuRow(QStringLiteral("Keep"))->activate();
    auto kept = tourCaptureWhen(
        context, kJourneyDashboardPages, QStringLiteral("review-kept"),
        [window] {
            tolvik::SnackBarHost* snacks = window ? tolvik::SnackBarHost::forWidget(window) : nullptr;
            return snacks && snacks->currentText().startsWith(QStringLiteral("Kept \""));
        },
        QStringLiteral("keeping showed no \"Kept\" message"));
    if (!co_await std::move(kept))
        co_return false;

    // The currency dashboard needs gamification: the workspace's module, switched on as its owner would.
    co_await state.read(tolvik::myTeamsProvider).setModule(*workspace, tolvik::WorkspaceModule::gamification, true);
    auto gamified = tourWaitUntil([&state] { return state.read(tolvik::isGamificationAvailableProvider).state(); }, 10000);
    if (!co_await std::move(gamified))
        co_return tourFail(context, kJourneyDashboardPages, QStringLiteral("currency"), QStringLiteral("gamification did not switch on"));
    state.read(tolvik::navigationProvider).setActiveSubFeature(QStringLiteral("currency"));
    auto currency = tourCaptureWhen(
        context, kJourneyDashboardPages, QStringLiteral("currency"),
        [window] {
            auto* dashboard = window ? journeyPagesShown<tolvik::CurrencyDashboardScreen>(window) : nullptr;
            return dashboard && !dashboard->taskCards().isEmpty();
        },
        QStringLiteral("the currency dashboard showed no task card"));
    if (!co_await std::move(currency))
        co_return false;
    tolvik::CurrencyTaskCard* card = journeyPagesShown<tolvik::CurrencyDashboardScreen>(window)->taskCards().first();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 12));
    tourRestPointer();
    auto opened = tourCaptureWhen(
        context, kJourneyDashboardPages, QStringLiteral("currency-task"),
        [] { return tourLocation() == QStringLiteral("/tasks/") + kJourneyPagesEdited; },
        QStringLiteral("the task card did not open the task's route"));
    if (!co_await std::move(opened))
        co_return false;
    // Back to the home screen's own page for the journeys after this one.
    state.read(tolvik::navigationProvider).setActiveFeature(QStringLiteral("dashboard"), QStringLiteral("explore"));
    co_return true;
}
