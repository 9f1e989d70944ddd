#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "models/embeds/embed_answers.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/gateway/inbox_events.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class FailedReadRetry;
class Scheduler;

struct EmbedPeopleState
{
    QList<EmbedEndUser> people; // the backend's order, first page first
    std::optional<QString> cursor; // none: all loaded, or nothing read yet
    bool loaded = false; // the first page was read once
    bool loading = true; // a read the user started runs
    std::optional<QString> error;

    bool operator==(const EmbedPeopleState&) const = default;
};

// A fresh first page laid over the people loaded so far: with more than one
// page loaded, the page first and then everyone not on it in their old order.
// Gives the people and whether the old cursor stays.
struct EmbedPeopleMerge
{
    QList<EmbedEndUser> people;
    bool keepCursor = false;
};
EmbedPeopleMerge mergeFirstEmbedPeoplePage(const QList<EmbedEndUser>& page, const QList<EmbedEndUser>& loaded);

struct EmbedPeopleDeps
{
    QString embedId;
    // One page of the embed's people; the first without a cursor. May throw.
    std::function<QCoro::Task<EmbedEndUsersPage>(std::optional<QString> cursor)> read;
    // Every "embed.people_changed" inbox event, of any embed.
    GatewayCatchUp<InboxEvent>::EventSource events;
    GatewayConnectHook onConnect;
    // Given: a first page that failed in a way that may pass is read again while shown.
    Scheduler* retries = nullptr;
};

// One embed's end users, 25 a page. The first page is read again when the
// backend says the embed's people changed and on every reconnect, at most
// once every 2 s.
class EmbedPeopleNotifier final : public StateNotifier<EmbedPeopleState>
{
public:
    static constexpr qint64 kMinRereadMs = 2000;

    explicit EmbedPeopleNotifier(EmbedPeopleDeps deps);
    ~EmbedPeopleNotifier() override;

    // The next page; nothing without a cursor or while a read runs.
    void loadMore();
    // After a failed first-page read, that page again; else loadMore.
    void retry();

    const GatewayCatchUpCore& catchUp() const { return _live->core(); }

private:
    void onDispose() override;
    [[nodiscard]] QCoro::Task<void> readFirst();
    [[nodiscard]] QCoro::Task<void> readNext(QString cursor);
    [[nodiscard]] QCoro::Task<void> retryFirst();
    [[nodiscard]] static QCoro::Task<void> readFirstOf(QPointer<EmbedPeopleNotifier> self);

    EmbedPeopleDeps _deps;
    bool _firstFailed = false;
    std::unique_ptr<GatewayCatchUp<InboxEvent>> _live;
    std::unique_ptr<FailedReadRetry> _retry;
};

// Keyed by embed id; gone when nobody watches.
extern const FamilyProvider<EmbedPeopleNotifier, QString> embedPeopleProvider;

} // namespace tolvik
