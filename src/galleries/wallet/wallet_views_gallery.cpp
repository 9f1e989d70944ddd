#include "galleries/wallet/wallet_views_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "database/wallet/snapshot_cache.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "providers/wallet/governance_token_notifier.h"
#include "models/time_tracking/time_run.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "providers/wallet/team_awards_notifier.h"
#include "screens/time_tracking/tracked_block_views.h"
#include "screens/wallet/activity_view.h"
#include "screens/wallet/award_view.h"
#include "screens/wallet/exchange_form.h"
#include "screens/wallet/my_week_view.h"
#include "screens/wallet/team_week_view.h"
#include "screens/wallet/wallet_screen.h"
#include "utils/async/spawn.h"
#include "providers/state/window_owners.h"
#include "utils/time/clock.h"
#include "utils/time/monday.h"
#include "widgets/wallet/tracked_block_row.h"
#include "screens/wallet/portfolio_view.h"
#include "screens/wallet/token_settings_panel.h"
#include "screens/wallet/transfer_view.h"
#include "utils/json/json.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/wallet/amount_field.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <map>

namespace tolvik {

namespace {

const char* const kWalletGalleryTeam = "team-acme";

GovernanceToken walletGalleryToken()
{
    GovernanceToken token;
    token.teamId = QString::fromLatin1(kWalletGalleryTeam);
    token.tokenKey = QStringLiteral("gov:acorn");
    token.name = QStringLiteral("Acorn");
    token.symbol = QStringLiteral("ACN");
    token.description = QStringLiteral("For help that made someone's week");
    token.color = QStringLiteral("#2E7D32");
    token.circulating = 1240;
    token.isTradeable = true;
    return token;
}

WalletSnapshot walletGallerySnapshot()
{
    WalletSnapshot wallet;
    wallet.balances = CurrencyAmounts{{QStringLiteral("time"), 12},          {QStringLiteral("knowledge"), 86},
                                      {QStringLiteral("gratification"), 4}, {QStringLiteral("credits"), 2450},
                                      {QStringLiteral("tokens"), 0},        {QStringLiteral("influence"), 17},
                                      {QStringLiteral("gov:acorn"), 35}};
    wallet.pending = CurrencyAmounts{{QStringLiteral("knowledge"), 1200}};
    wallet.tokens = {walletGalleryToken()};
    wallet.exchangeRates = {ExchangeRate{QStringLiteral("credits"), QStringLiteral("knowledge"), 10, 1},
                            ExchangeRate{QStringLiteral("credits"), QStringLiteral("tokens"), 5, 1},
                            ExchangeRate{QStringLiteral("knowledge"), QStringLiteral("credits"), 1, 8}};
    wallet.welcomeClaimed = false;
    wallet.canAward = true;
    wallet.canManageToken = true;
    return wallet;
}

CurrencyTransaction walletGalleryRow(const char* id, const char* currency, qint64 amount, const char* reason, Instant at)
{
    CurrencyTransaction t;
    t.id = QString::fromLatin1(id);
    t.currency = QString::fromLatin1(currency);
    t.amount = amount;
    t.reason = QString::fromLatin1(reason);
    t.createdAt = at;
    t.teamId = QString::fromLatin1(kWalletGalleryTeam);
    return t;
}

QList<CurrencyTransaction> walletGalleryAwards(Instant now)
{
    CurrencyTransaction ann = walletGalleryRow("aw-1", "credits", 120, "award", now.plusMillis(-3'600'000));
    ann.userId = QStringLiteral("u-ann");
    ann.note = QStringLiteral("Shipped the onboarding fix");
    CurrencyTransaction undone = walletGalleryRow("aw-2", "gov:acorn", 5, "award", now.plusMillis(-86'400'000));
    undone.userId = QStringLiteral("u-bo");
    undone.reversedById = QStringLiteral("aw-3");
    CurrencyTransaction reversal = walletGalleryRow("aw-3", "gov:acorn", -5, "award_reversed", now.plusMillis(-80'000'000));
    reversal.userId = QStringLiteral("u-bo");
    reversal.reversesId = QStringLiteral("aw-2");
    CurrencyTransaction spent = walletGalleryRow("aw-4", "knowledge", 40, "award", now.plusMillis(-3 * 86'400'000LL));
    spent.userId = QStringLiteral("u-cy");
    spent.undoBlocked = QStringLiteral("spent");
    return {ann, reversal, undone, spent};
}

QList<CurrencyTransaction> walletGalleryLedger(Instant now)
{
    const qint64 hour = 3'600'000;
    QList<CurrencyTransaction> rows;
    rows << walletGalleryRow("tx-1", "credits", 250, "transfer_in", now.plusMillis(-hour));
    rows.last().counterpartyName = QStringLiteral("Ann Lee");
    rows << walletGalleryRow("tx-2", "knowledge", 12, "message", now.plusMillis(-2 * hour));
    rows << walletGalleryRow("tx-3", "credits", -80, "exchange_out", now.plusMillis(-26 * hour));
    rows << walletGalleryRow("tx-4", "knowledge", 800, "exchange_in", now.plusMillis(-26 * hour));
    rows << walletGalleryRow("tx-5", "gov:acorn", 35, "award", now.plusMillis(-50 * hour));
    rows.last().counterpartyName = QStringLiteral("Bo Chen");
    rows << walletGalleryRow("tx-6", "time", 3, "task_completed", now.plusMillis(-75 * hour));
    rows.last().taskTitle = QStringLiteral("Fix login redirect");
    return rows;
}

TimeEntry walletGalleryEntry(const char* id, Instant from, qint64 minutes, const char* source, const char* task,
                             const char* title)
{
    TimeEntry e;
    e.id = QString::fromLatin1(id);
    e.userId = QStringLiteral("u-me");
    e.teamId = QString::fromLatin1(kWalletGalleryTeam);
    e.source = QString::fromLatin1(source);
    e.startedAt = from;
    e.endedAt = from.plusMillis(minutes * 60'000);
    e.running = false;
    e.minutes = minutes;
    if (task)
        e.allocations = {TimeAllocation{QString::fromLatin1(task), minutes, std::nullopt, QString::fromLatin1(title)}};
    return e;
}

// The week's entries, each day of it up to today, from 9 in the morning local time.
std::vector<TimeEntry> walletGalleryWeek(Instant monday, Instant now)
{
    std::vector<TimeEntry> entries;
    const qint64 day = 86'400'000;
    const qint64 hour = 3'600'000;
    for (int k = 0; k < 7; ++k) {
        const Instant nine = monday.plusMillis(k * day + 9 * hour);
        if (now < nine.plusMillis(4 * hour))
            break;
        const QByteArray n = QByteArray::number(k);
        entries.push_back(walletGalleryEntry(QByteArray("t" + n).constData(), nine, 50 + 10 * k, "timer", "task-login", "Fix login redirect"));
        TimeEntry project = walletGalleryEntry(QByteArray("p" + n).constData(), nine.plusMillis(hour), 40, "manual", "task-docs", "Write the guide");
        project.project = TimeEntryProject{QStringLiteral("proj-web"), QStringLiteral("Website")};
        entries.push_back(project);
        TimeEntry unsorted = walletGalleryEntry(QByteArray("u" + n).constData(), nine.plusMillis(2 * hour), 25, "activity", nullptr, nullptr);
        unsorted.apps = {TrackerApp{std::nullopt, QStringLiteral("Firefox"), 15, {}, {}},
                         TrackerApp{std::nullopt, QStringLiteral("Terminal"), 10, {}, {}}};
        entries.push_back(unsorted);
    }
    return entries;
}

WeekReport walletGalleryReport(Instant monday, bool wholeTeam)
{
    WeekReport report;
    report.teamId = QString::fromLatin1(kWalletGalleryTeam);
    report.weekStart = monday;
    report.canSeeAll = wholeTeam;
    auto person = [monday](const char* id, const char* name, qint64 minutes, std::optional<double> rate) {
        WeekPerson p;
        p.userId = QString::fromLatin1(id);
        p.name = QString::fromLatin1(name);
        p.minutes = minutes;
        p.hourlyRate = rate;
        if (rate)
            p.valueCredits = *rate * double(minutes) / 60.0;
        p.paidCredits = rate ? std::optional<double>(*rate * 2) : std::nullopt;
        for (int k = 0; k < 7; ++k)
            p.days.push_back(WeekDay{monday.plusMillis(k * 86'400'000LL), k < 5 ? minutes / 5 : 0, 0});
        p.tasks = {WeekTask{QStringLiteral("task-login"), QStringLiteral("Fix login redirect"), minutes / 2},
                   WeekTask{QStringLiteral("task-x"), QString(), minutes / 2}};
        p.projects = {WeekProject{QStringLiteral("proj-web"), QStringLiteral("Website"), minutes / 2},
                      WeekProject{std::nullopt, QStringLiteral("No project"), minutes / 2}};
        p.kinds = {WeekKind{QStringLiteral("building"), minutes / 2}, WeekKind{QStringLiteral("meetings"), minutes / 2}};
        p.unsortedMinutes = 25;
        return p;
    };
    report.people = {person("u-me", "Me", 610, 40.0)};
    if (wholeTeam) {
        report.people.push_back(person("u-ann", "Ann Lee", 1280, 55.0));
        report.people.back().running = true;
        report.people.push_back(person("u-bo", "Bo Chen", 300, std::nullopt));
    }
    for (const WeekPerson& p : report.people)
        report.minutes += p.minutes;
    report.valueCredits = wholeTeam ? std::optional<double>(1580.5) : std::optional<double>(406.67);
    report.paidCredits = 190;
    report.unratedMinutes = wholeTeam ? 300 : 0;
    report.unsortedMinutes = 25;
    report.summary = wholeTeam ? QString() : QStringLiteral("Most of the week went to the login redirect.");
    return report;
}

} // namespace

// The fixture wallet as the cached one; nothing is written.
class WalletGalleryCache final : public SnapshotCache
{
public:
    QCoro::Task<std::optional<Json>> read(QString key) override
    {
        const QString team = QString::fromLatin1(kWalletGalleryTeam);
        const Instant now = clock ? clock->now() : Instant();
        const Instant monday = mondayOf(now);
        if (key == QStringLiteral("wallet:") + team)
            co_return walletGallerySnapshot().toJson();
        if (key == TeamAwardsNotifier::cacheKey(team)) {
            Json rows = Json::array();
            for (const CurrencyTransaction& t : walletGalleryAwards(now))
                rows.push_back(t.toJson());
            co_return rows;
        }
        if (key == QStringLiteral("activity:mine")) {
            WalletActivityPage page;
            page.items = walletGalleryLedger(now);
            page.nextCursor = QStringLiteral("older");
            co_return page.toJson();
        }
        if (key == myWeekSnapshotKey(monday))
            co_return timeEntriesToJson(walletGalleryWeek(monday, now));
        if (key == weekReportSnapshotKey(WeekReportKey{team, QStringLiteral("u-me"), monday}))
            co_return walletGalleryReport(monday, false).toJson();
        if (key == weekReportSnapshotKey(WeekReportKey{team, std::nullopt, monday}))
            co_return walletGalleryReport(monday, true).toJson();
        co_return std::nullopt;
    }
    QCoro::Task<void> save(QString, Json) override { co_return; }

    Clock* clock = nullptr; // the gallery window's
};

WalletViewsGallery::WalletViewsGallery(Shows shows, QWidget* parent)
    : QWidget(parent), _cache(std::make_unique<WalletGalleryCache>()), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("wallet-views-gallery"));
    resize(shows == Shows::tokenSettings ? 520 : shows == Shows::screen ? 1180 : 900,
           shows == Shows::portfolio || shows == Shows::myWeek || shows == Shows::award ? 900 : 720);
    const std::optional<QString> team = QString::fromLatin1(kWalletGalleryTeam);
    WalletGalleryCache* cache = _cache.get();
    cache->clock = &windowClock(*_root);
    _scope = std::make_unique<StateContainer>(*_root, std::vector<ProviderOverride>{
        activeWorkspaceTeamIdProvider.overrideWithValue(team),
        walletUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
        governanceTokenServiceProvider.overrideWithValue(static_cast<GovernanceTokenService*>(nullptr)),
        currencyTokensProvider.inScope(),
        currencyProvider.overrideWith([cache, team](StateContainer& c) {
            CurrencyNotifier::Deps deps;
            deps.cache = cache;
            deps.userId = QStringLiteral("u-me");
            deps.teamId = team;
            deps.tokens = &c.read(currencyTokensProvider);
            return std::make_unique<CurrencyNotifier>(std::move(deps));
        }),
        governanceTokenNotifierProvider.inScope(),
        teamTokenProvider.inScope(),
        governanceTokensProvider.inScope(),
        currencyBalancesProvider.inScope(),
        unverifiedRewardsProvider.inScope(),
        walletCacheProvider.overrideWithValue(static_cast<SnapshotCache*>(cache)),
        isGamificationAvailableProvider.overrideWithValue(true),
        canAwardProvider.inScope(),
        walletViewsProvider.inScope(),
        teamAwardsProvider.inScope(),
        myWeekEntriesProvider.inScope(),
        weekReportProvider.inScope(),
    });
    StateContainer& state = *_scope;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(shows == Shows::tokenSettings ? 24 : 0, 24, shows == Shows::tokenSettings ? 24 : 0, 0);
    switch (shows) {
    case Shows::portfolio: {
        auto* view = new PortfolioView(state, [](const QString&) {});
        view->exchangeForm()->amountField()->setText(QStringLiteral("250"));
        column->addWidget(view);
        break;
    }
    case Shows::transfer: {
        auto* view = new TransferView(state);
        ChatParticipant ann;
        ann.id = QStringLiteral("u-ann");
        ann.name = QStringLiteral("Ann Lee");
        view->chooseRecipient(ann);
        view->amountField()->setText(QStringLiteral("3000"));
        view->noteField()->setText(QStringLiteral("For the launch review"));
        column->addWidget(view);
        break;
    }
    case Shows::tokenSettings: {
        auto* body = new TokenSettingsPanel(state, *team, walletGalleryToken());
        auto* panel = new AdaptivePanel(body->titleLabel(), body, {body->cancelButton(), body->saveButton()},
                                        TokenSettingsPanel::kWidth, 0, false, false);
        column->addWidget(panel, 0, Qt::AlignHCenter | Qt::AlignTop);
        column->addStretch(1);
        break;
    }
    case Shows::award: {
        auto* view = new AwardView(state);
        if (AwardForm* form = view->form()) {
            form->amountField()->setText(QStringLiteral("50"));
            form->reasonField()->setText(QStringLiteral("For the release notes"));
        }
        // A failed award stays pending (nothing is sent from here).
        PendingAward failed;
        failed.id = QStringLiteral("gallery-pending");
        failed.recipientId = QStringLiteral("u-ann");
        failed.recipientName = QStringLiteral("Ann Lee");
        failed.currency = QStringLiteral("credits");
        failed.amount = 25;
        spawn(state.read(teamAwardsProvider(*team)).award(failed), "gallery award");
        column->addWidget(view);
        break;
    }
    case Shows::myWeek:
        installTrackedBlockViews(state);
        column->addWidget(new MyWeekView(state));
        break;
    case Shows::teamWeek: {
        auto* view = new TeamWeekView(state);
        view->toggle(QStringLiteral("u-ann"));
        column->addWidget(view);
        break;
    }
    case Shows::activity:
        column->addWidget(new ActivityView(state));
        break;
    case Shows::screen: {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        auto* sidebar = new WalletSecondarySidebar(state, [](const QString&) {});
        sidebar->setFixedWidth(260);
        row->addWidget(sidebar);
        row->addWidget(new WalletScreen(state, std::nullopt), 1);
        column->addLayout(row);
        break;
    }
    case Shows::trackedLines: {
        const Instant now = windowClock(state).now();
        const Instant monday = mondayOf(now);
        const Instant start = now.plusMillis(-5 * 3'600'000);
        const std::vector<WeekProject> projects{WeekProject{QStringLiteral("proj-web"), QStringLiteral("Website"), 0}};
        auto* list = new QWidget;
        auto* lines = new QVBoxLayout(list);
        lines->setContentsMargins(16, 0, 16, 16);
        lines->setSpacing(0);
        auto add = [&](std::vector<TimeEntry> entries, bool trackerAllowed, bool expanded) {
            TrackedBlockRowFields fields{TimeRun(std::move(entries))};
            fields.projects = projects;
            fields.week = monday;
            fields.now = now;
            fields.trackerAllowed = trackerAllowed;
            fields.expanded = expanded;
            fields.tasks = [](const QString& id) -> std::optional<TrackedBlockTask> {
                if (id == QLatin1String("task-draft"))
                    return TrackedBlockTask{id, QStringLiteral("Drafted from the tracker"), true};
                return std::nullopt;
            };
            lines->addWidget(new TrackedBlockRow(std::move(fields)));
        };
        TimeEntry live = walletGalleryEntry("live", now.plusMillis(-40 * 60'000), 0, "timer", "task-login", "Fix login redirect");
        live.endedAt.reset();
        live.running = true;
        add({live}, true, false);
        TimeEntry first = walletGalleryEntry("r1", start, 45, "timer", "task-docs", "Write the guide");
        first.project = TimeEntryProject{QStringLiteral("proj-web"), QStringLiteral("Website")};
        TimeEntry second = walletGalleryEntry("r2", start.plusMillis(60 * 60'000), 30, "timer", "task-docs", "Write the guide");
        second.resumedFromId = first.id;
        second.project = first.project;
        add({first, second}, true, false);
        TimeEntry unsorted = walletGalleryEntry("u1", start.plusMillis(2 * 3'600'000), 25, "activity", nullptr, nullptr);
        unsorted.apps = {TrackerApp{std::nullopt, QStringLiteral("Firefox"), 15, {}, {}},
                         TrackerApp{std::nullopt, QStringLiteral("Terminal"), 10, {}, {}}};
        add({unsorted}, true, false);
        TimeEntry agent = walletGalleryEntry("a1", start.plusMillis(3 * 3'600'000), 35, "agent", "task-draft", "Drafted");
        add({agent}, true, false);
        TimeEntry notWork = walletGalleryEntry("n1", start.plusMillis(4 * 3'600'000), 20, "activity", nullptr, nullptr);
        notWork.notWork = true;
        add({notWork}, true, false);
        lines->addStretch(1);
        column->addWidget(list);
        break;
    }
    }
}

WalletViewsGallery::~WalletViewsGallery()
{
    // The views go before the holders they read.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    _scope.reset();
    _root.reset();
}

void WalletViewsGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
