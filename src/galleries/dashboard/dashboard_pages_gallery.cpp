#include "galleries/dashboard/dashboard_pages_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "database/wallet/snapshot_cache.h"
#include "galleries/tasks/task_gallery_store.h"
#include "providers/dashboard/review_items_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "screens/dashboard/act_view_screen.h"
#include "screens/dashboard/currency_dashboard_screen.h"
#include "screens/dashboard/dashboard_sub_pages.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/common/overlay_host.h"
#include "widgets/layout/panel_chrome.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// The gallery's days read against the clock the page reads (the window's): hours before it.
Instant dashboardGalleryAgo(Instant now, double hours)
{
    return now.plusMillis(qint64(-hours * 3600 * 1000));
}

Task dashboardGalleryTask(Instant now, const char* id, const char* title, double hoursAgo,
                          std::function<void(TaskData&)> more = {})
{
    TaskData task;
    task.id = QString::fromLatin1(id);
    task.title = QString::fromUtf8(title);
    task.createdBy = kTaskGalleryUser;
    task.createdAt = dashboardGalleryAgo(now, hoursAgo);
    task.updatedAt = task.createdAt;
    task.canEdit = true;
    if (more)
        more(task);
    return Task(std::move(task));
}

QList<Task> dashboardGalleryTasks(Instant now)
{
    return {
        dashboardGalleryTask(now, "launch", "Launch the new plans", 240,
                             [](TaskData& t) { t.planningRole = TaskPlanningRole::project; t.priority = TaskPriority::high; }),
        dashboardGalleryTask(now, "copy", "Rewrite the pricing page copy", 1,
                             [now](TaskData& t) {
                                 t.createdBy = QStringLiteral("ai-assistant");
                                 t.description = QStringLiteral("Shorter headings, one plan per column, the FAQ last.");
                                 t.parentLinkIds = {QStringLiteral("launch")};
                                 t.status = TaskStatus::inProgress;
                                 t.priority = TaskPriority::urgent;
                                 t.dueDate = now.plusMillis(50LL * 3600 * 1000);
                             }),
        dashboardGalleryTask(now, "review", "Review the onboarding flow", 3,
                             [](TaskData& t) { t.status = TaskStatus::todo; t.knowledgeReward = 25; }),
        dashboardGalleryTask(now, "notes", "Write release notes for 2.4", 27,
                             [](TaskData& t) { t.priority = TaskPriority::low; t.knowledgeReward = 0; }),
        dashboardGalleryTask(now, "flags", "Clean up stale feature flags", 30,
                             [](TaskData& t) {
                                 t.createdBy = QStringLiteral("system");
                                 t.status = TaskStatus::done;
                                 t.description = QStringLiteral("Every flag older than a quarter, with its owner asked first.");
                             }),
        dashboardGalleryTask(now, "deck", "Prepare the board meeting deck", 75,
                             [](TaskData& t) { t.gratificationRating = 4; t.completionFeedback = QStringLiteral("Went well, the numbers spoke."); t.status = TaskStatus::done; }),
    };
}

Json dashboardGalleryLine(Instant now, const char* id, const char* currency, qint64 amount, const char* reason,
                          Json taskId, double hoursAgo, Json title = nullptr)
{
    return Json{{"id", id},
                {"currency", currency},
                {"amount", amount},
                {"reason", reason},
                {"task_id", taskId},
                {"task_title", title},
                {"created_at", formatWireTime(dashboardGalleryAgo(now, hoursAgo)).toStdString()}};
}

// The fixture wallet and ledger as the cached ones; nothing is written.
class DashboardGalleryCache final : public SnapshotCache
{
public:
    explicit DashboardGalleryCache(bool empty) : _empty(empty) {}
    Instant now;
    QCoro::Task<std::optional<Json>> read(QString key) override
    {
        if (key.startsWith(u"wallet:")) {
            Json balances = Json::array();
            for (const auto& [currency, amount] :
                 std::vector<std::pair<const char*, qint64>>{{"time", 12}, {"knowledge", 86}, {"gratification", 4},
                                                             {"credits", 2450}, {"tokens", 0}, {"influence", 17},
                                                             {"gov:acorn", 35}})
                balances.push_back(Json{{"currency", currency}, {"balance", _empty ? 0 : amount}});
            Json tokens = Json::array({Json{{"team_id", "team-acme"},
                                            {"token_key", "gov:acorn"},
                                            {"name", "Acorn"},
                                            {"symbol", "ACN"},
                                            {"color", "#2E7D32"}}});
            co_return Json{{"balances", balances}, {"tokens", tokens}};
        }
        if (key == QLatin1String("activity:mine")) {
            if (_empty)
                co_return Json{{"items", Json::array()}, {"next_cursor", nullptr}};
            co_return Json{{"items", Json::array({
                                         dashboardGalleryLine(now, "l1", "knowledge", 25, "task_completion", "deck", 2, "Prepare the board meeting deck"),
                                         dashboardGalleryLine(now, "l2", "gratification", 4, "task_completion", "deck", 2),
                                         dashboardGalleryLine(now, "l3", "time", -3, "tracked_time_settlement", "deck", 3),
                                         dashboardGalleryLine(now, "l4", "gov:acorn", 5, "task_completion", "flags", 20, "Clean up stale feature flags"),
                                         dashboardGalleryLine(now, "l5", "credits", 100, "initial_credit_grant", nullptr, 48),
                                         dashboardGalleryLine(now, "l6", "knowledge", 2, "message_reward", nullptr, 50, "Notes on the launch plan"),
                                         dashboardGalleryLine(now, "l7", "credits", -40, "marketplace_purchase", nullptr, 70),
                                     })},
                           {"next_cursor", nullptr}};
        }
        co_return std::nullopt;
    }
    QCoro::Task<void> save(QString, Json) override { co_return; }

private:
    bool _empty;
};

class DashboardPagesGallery final : public QWidget
{
public:
    enum class Shows { review, reviewEditor, currency, currencyEmpty };

    explicit DashboardPagesGallery(Shows shows) : _cache(shows == Shows::currencyEmpty)
    {
        setObjectName(QStringLiteral("dashboard-pages-gallery"));
        resize(900, 760);
        DashboardGalleryCache* cache = &_cache;
        std::vector<ProviderOverride> extra{
            // The gallery's store stands for a signed-in window.
            allReviewItemsProvider.overrideWith(
                [](Watch& w) { return reviewItemsOf(w.watch(taskProvider).tasks, true); }),
            isGamificationAvailableProvider.overrideWithValue(true),
            currencyTokensProvider.inScope(),
            currencyProvider.overrideWith([cache](StateContainer& c) {
                CurrencyNotifier::Deps deps;
                deps.cache = cache;
                deps.userId = kTaskGalleryUser;
                deps.teamId = QStringLiteral("team-acme");
                deps.tokens = &c.read(currencyTokensProvider);
                return std::make_unique<CurrencyNotifier>(std::move(deps));
            }),
            currencyBalancesProvider.inScope(),
            currencyTransactionsProvider.inScope(),
        };
        _store = std::make_unique<TaskGalleryStore>(std::move(extra));
        const Instant now = windowClock(*_store->scope).now();
        _cache.now = now;
        _store->store().put(dashboardGalleryTasks(now));
        StateContainer& state = *_store->scope;
        new OverlayHost(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        const bool review = shows == Shows::review || shows == Shows::reviewEditor;
        const DashboardSubPage page = review ? DashboardSubPage::review : DashboardSubPage::currency;
        PanelHeaderConfig config;
        config.title = dashboardSubPageTitle(page);
        config.afterTitle = dashboardSubPageTitleMark(state, page);
        column->addWidget(new PanelHeader(config, this));
        if (review) {
            auto* screen = new ActViewScreen(state, this);
            column->addWidget(screen, 1);
            if (shows == Shows::reviewEditor) {
                QPointer<ActViewScreen> shown(screen);
                QTimer::singleShot(0, this, [shown] {
                    if (shown)
                        shown->openEditor(QStringLiteral("copy"));
                });
            }
        } else {
            column->addWidget(new CurrencyDashboardScreen(state, this), 1);
        }
    }
    ~DashboardPagesGallery() override
    {
        // The pages go before the holders they read.
        qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        _store.reset();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), currentTokens().color(ColorRole::Background));
    }

private:
    DashboardGalleryCache _cache;
    std::unique_ptr<TaskGalleryStore> _store;
};

} // namespace

void addDashboardPagesGalleries(
    const std::function<void(const QString&, std::function<std::unique_ptr<QWidget>()>)>& add)
{
    using Shows = DashboardPagesGallery::Shows;
    add(QStringLiteral("dashboard.review"), [] { return std::make_unique<DashboardPagesGallery>(Shows::review); });
    add(QStringLiteral("dashboard.review.editor"),
        [] { return std::make_unique<DashboardPagesGallery>(Shows::reviewEditor); });
    add(QStringLiteral("dashboard.currency"), [] { return std::make_unique<DashboardPagesGallery>(Shows::currency); });
    add(QStringLiteral("dashboard.currency.empty"),
        [] { return std::make_unique<DashboardPagesGallery>(Shows::currencyEmpty); });
}

} // namespace tolvik
