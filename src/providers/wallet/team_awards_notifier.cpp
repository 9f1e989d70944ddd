#include "providers/wallet/team_awards_notifier.h"

#include "database/wallet/snapshot_cache.h"
#include "providers/state/state_container.h"
#include "providers/wallet/currency_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/ledger_error_messages.h"
#include "services/wallet/currency_service.h"
#include "providers/state/window_owners.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QLoggingCategory>
#include <QPointer>

namespace tolvik {

Q_LOGGING_CATEGORY(lcTeamAwards, "tolvik.wallet.awards")

PendingAward PendingAward::withError(std::optional<QString> nextError) const
{
    PendingAward copy = *this;
    copy.error = std::move(nextError);
    return copy;
}

QString awardErrorMessage(const std::exception_ptr& error)
{
    if (const auto* refusal = failureAs<BackendApiException>(error)) {
        if (refusal->code() == QLatin1String("insufficient_balance")) {
            const Json& details = refusal->details();
            if (details.is_object() && details.contains("have") && details["have"].is_number()
                && details.contains("need") && details["need"].is_number()) {
                const auto number = [](const Json& value) {
                    return value.is_number_integer() ? QString::number(value.get<qint64>())
                                                     : QString::number(value.get<double>());
                };
                return QStringLiteral("They hold ") + number(details["have"]) + QStringLiteral(" of the ")
                       + number(details["need"]) + QStringLiteral(" awarded, so it cannot be undone.");
            }
            return QStringLiteral("They no longer hold all of it, so it cannot be undone.");
        }
    }
    return ledgerErrorMessage(error);
}

namespace {

Json teamAwardsJson(const QList<CurrencyTransaction>& items)
{
    Json list = Json::array();
    for (const CurrencyTransaction& item : items)
        list.push_back(item.toJson());
    return list;
}

bool isApiCode(const std::exception_ptr& error, const char* code)
{
    const auto* refusal = failureAs<BackendApiException>(error);
    return refusal && refusal->code() == QLatin1String(code);
}

} // namespace

// The holder's coroutines: each checks the holder is still there after every wait, so answers
// arriving after disposal change nothing.
struct TeamAwardsRuns
{
    using Self = QPointer<TeamAwardsNotifier>;
    static bool alive(const Self& self) { return self && !self->isDisposed(); }

    static QCoro::Task<void> load(Self self)
    {
        if (!alive(self))
            co_return;
        const TeamAwardsNotifier::Deps deps = self->_deps;
        if (deps.userId && deps.cache) {
            std::optional<Json> cached;
            try {
                cached = co_await deps.cache->read(TeamAwardsNotifier::cacheKey(deps.teamId));
            } catch (const std::exception& error) {
                qCInfo(lcTeamAwards) << "cached awards unreadable:" << error.what();
            }
            if (!alive(self))
                co_return;
            if (cached && cached->is_array()) {
                QList<CurrencyTransaction> items;
                for (const Json& element : *cached) {
                    if (!element.is_object())
                        continue;
                    try {
                        items.push_back(CurrencyTransaction::fromJson(element));
                    } catch (const std::exception& error) {
                        qCInfo(lcTeamAwards) << "cached award skipped:" << error.what();
                    }
                }
                TeamAwardsState next = self->state();
                next.items = std::move(items);
                self->setState(std::move(next));
            }
        }
        co_await refresh(self);
    }

    static QCoro::Task<void> refresh(Self self)
    {
        if (!alive(self))
            co_return;
        const TeamAwardsNotifier::Deps deps = self->_deps;
        std::optional<WalletActivityPage> page;
        try {
            if (!deps.service)
                throw std::runtime_error("signed out");
            page = co_await deps.service->getActivity(QStringLiteral("team_awards"), deps.teamId, std::nullopt);
        } catch (const std::exception& error) {
            qCInfo(lcTeamAwards) << "awards refresh failed:" << error.what();
        }
        if (!alive(self))
            co_return;
        TeamAwardsState next = self->state();
        next.loading = false;
        if (page) {
            next.items = page->items;
            next.nextCursor = page->nextCursor;
        }
        self->setState(std::move(next));
        if (page && deps.userId && deps.cache) {
            try {
                co_await deps.cache->save(TeamAwardsNotifier::cacheKey(deps.teamId), teamAwardsJson(page->items));
            } catch (const std::exception& error) {
                qCWarning(lcTeamAwards) << "awards cache write failed:" << error.what();
            }
        }
    }

    static QCoro::Task<void> loadMore(Self self)
    {
        if (!alive(self) || !self->state().nextCursor || self->state().loadingMore)
            co_return;
        const TeamAwardsNotifier::Deps deps = self->_deps;
        const QString cursor = *self->state().nextCursor;
        TeamAwardsState busy = self->state();
        busy.loadingMore = true;
        self->setState(std::move(busy));
        std::optional<WalletActivityPage> page;
        try {
            if (!deps.service)
                throw std::runtime_error("signed out");
            page = co_await deps.service->getActivity(QStringLiteral("team_awards"), deps.teamId, cursor);
        } catch (const std::exception& error) {
            qCInfo(lcTeamAwards) << "awards page failed:" << error.what();
        }
        if (!alive(self))
            co_return;
        TeamAwardsState next = self->state();
        next.loadingMore = false;
        if (page) {
            QSet<QString> known;
            for (const CurrencyTransaction& item : next.items)
                known.insert(item.id);
            for (const CurrencyTransaction& item : page->items) {
                if (!known.contains(item.id)) {
                    known.insert(item.id);
                    next.items.push_back(item);
                }
            }
            next.nextCursor = page->nextCursor;
        }
        self->setState(std::move(next));
    }

    static QCoro::Task<void> award(Self self, PendingAward award)
    {
        if (!alive(self))
            co_return;
        const TeamAwardsNotifier::Deps deps = self->_deps;
        {
            TeamAwardsState next = self->state();
            next.pending.removeIf([&award](const PendingAward& p) { return p.id == award.id; });
            next.pending.prepend(award.withError(std::nullopt));
            self->setState(std::move(next));
        }
        std::optional<AwardResult> answer;
        std::exception_ptr failure;
        try {
            if (!deps.service)
                throw std::runtime_error("signed out");
            answer = co_await deps.service->award(award.amount, award.currency, award.id, award.note, award.recipientId,
                                                  award.taskId, deps.teamId);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive(self))
            co_return;
        TeamAwardsState next = self->state();
        if (!answer) {
            const QString sentence = awardErrorMessage(failure);
            for (PendingAward& p : next.pending) {
                if (p.id == award.id)
                    p = p.withError(sentence);
            }
            self->setState(std::move(next));
            co_return;
        }
        CurrencyTransaction made;
        made.id = answer->transactionId;
        made.currency = answer->currency;
        made.amount = answer->amount;
        made.reason = QStringLiteral("award");
        made.taskId = award.taskId;
        made.createdAt = deps.clock ? deps.clock->now() : Instant();
        made.userId = answer->recipientUserId;
        made.teamId = deps.teamId;
        made.onBehalfOfUserId = deps.userId;
        made.note = award.note;
        next.items.removeIf([&made](const CurrencyTransaction& item) { return item.id == made.id; });
        next.items.prepend(made);
        next.pending.removeIf([&award](const PendingAward& p) { return p.id == award.id; });
        self->setState(std::move(next));
        spawn(refresh(self), "awards refresh after an award");
    }

    static QCoro::Task<void> undo(Self self, CurrencyTransaction transaction)
    {
        if (!alive(self) || !transaction.isUndoableAward() || transaction.undoBlockedReason()
            || self->state().undoing.contains(transaction.id))
            co_return;
        const TeamAwardsNotifier::Deps deps = self->_deps;
        {
            TeamAwardsState next = self->state();
            next.undoing.insert(transaction.id);
            self->setState(std::move(next));
        }
        std::optional<QString> reversal;
        std::exception_ptr failure;
        try {
            if (!deps.service)
                throw std::runtime_error("signed out");
            reversal = co_await deps.service->undoAward(transaction.id);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive(self)) {
            if (failure)
                std::rethrow_exception(failure);
            co_return;
        }
        if (reversal) {
            TeamAwardsState next = self->state();
            for (CurrencyTransaction& item : next.items) {
                if (item.id == transaction.id)
                    item = item.copyWith(std::optional<QString>(*reversal));
            }
            next.undoing.remove(transaction.id);
            self->setState(std::move(next));
            spawn(refresh(self), "awards refresh after undo");
            co_return;
        }
        if (isApiCode(failure, "already_undone")) {
            spawn(refresh(self), "awards refresh after a repeated undo");
        } else if (isApiCode(failure, "insufficient_balance")) {
            TeamAwardsState next = self->state();
            for (CurrencyTransaction& item : next.items) {
                if (item.id == transaction.id)
                    item = item.copyWith({}, std::optional<QString>(QStringLiteral("spent")));
            }
            self->setState(std::move(next));
        }
        if (alive(self)) {
            TeamAwardsState next = self->state();
            next.undoing.remove(transaction.id);
            self->setState(std::move(next));
        }
        std::rethrow_exception(failure);
    }
};

TeamAwardsNotifier::TeamAwardsNotifier(Deps deps) : StateNotifier<TeamAwardsState>(TeamAwardsState{}), _deps(std::move(deps))
{
    spawn(TeamAwardsRuns::load(QPointer<TeamAwardsNotifier>(this)), "awards load");
}

QCoro::Task<void> TeamAwardsNotifier::refreshAwards()
{
    return TeamAwardsRuns::refresh(QPointer<TeamAwardsNotifier>(this));
}

QCoro::Task<void> TeamAwardsNotifier::loadMore()
{
    return TeamAwardsRuns::loadMore(QPointer<TeamAwardsNotifier>(this));
}

QCoro::Task<void> TeamAwardsNotifier::award(PendingAward pending)
{
    return TeamAwardsRuns::award(QPointer<TeamAwardsNotifier>(this), std::move(pending));
}

QCoro::Task<void> TeamAwardsNotifier::undo(CurrencyTransaction transaction)
{
    return TeamAwardsRuns::undo(QPointer<TeamAwardsNotifier>(this), std::move(transaction));
}

void TeamAwardsNotifier::dismiss(const QString& pendingId)
{
    TeamAwardsState next = state();
    if (next.pending.removeIf([&pendingId](const PendingAward& p) { return p.id == pendingId; }) > 0)
        setState(std::move(next));
}

const FamilyProvider<TeamAwardsNotifier, QString> teamAwardsProvider{
    "teamAwardsProvider",
    [](StateContainer& container, const QString& teamId) {
        TeamAwardsNotifier::Deps deps;
        deps.teamId = teamId;
        deps.userId = container.read(walletUserIdProvider).state();
        deps.service = container.read(currencyServiceProvider).state();
        deps.cache = container.read(walletCacheProvider).state();
        deps.clock = &windowClock(container);
        return std::make_unique<TeamAwardsNotifier>(std::move(deps));
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
