#include "providers/embeds/embed_people_notifier.h"

#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/auth_http/api_error_message.h"
#include "services/embeds/embeds_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"

#include <QSet>

namespace tolvik {

EmbedPeopleMerge mergeFirstEmbedPeoplePage(const QList<EmbedEndUser>& page, const QList<EmbedEndUser>& loaded)
{
    if (loaded.size() <= EmbedsService::kEndUsersPageSize)
        return EmbedPeopleMerge{page, false};
    QSet<QString> onPage;
    onPage.reserve(page.size());
    for (const EmbedEndUser& person : page)
        onPage.insert(person.actorId);
    EmbedPeopleMerge out{page, true};
    out.people.reserve(page.size() + loaded.size());
    for (const EmbedEndUser& person : loaded)
        if (!onPage.contains(person.actorId))
            out.people.append(person);
    return out;
}

EmbedPeopleNotifier::EmbedPeopleNotifier(EmbedPeopleDeps deps)
    : StateNotifier<EmbedPeopleState>(EmbedPeopleState{}), _deps(std::move(deps))
{
    QPointer<EmbedPeopleNotifier> self(this);
    const QString embedId = _deps.embedId;
    GatewayCatchUp<InboxEvent>::EventSource ours;
    if (_deps.events) {
        ours = [source = _deps.events, embedId](std::function<void(InboxEvent)> sink) {
            return source([sink = std::move(sink), embedId](InboxEvent event) {
                if (JsonRead::text(event.data, "embed_id") == embedId)
                    sink(std::move(event));
            });
        };
    }
    // Each event of this embed asks for one more first-page read.
    GatewayCatchUp<InboxEvent>::Apply apply = [self](InboxEvent) -> QCoro::Task<void> {
        if (self && self->_live)
            self->_live->run();
        return []() -> QCoro::Task<void> { co_return; }();
    };
    GatewayCatchUp<InboxEvent>::Options options;
    options.catchUpNow = true;
    options.minIntervalMs = kMinRereadMs;
    options.onConnect = _deps.onConnect;
    if (_deps.retries) {
        _retry = std::make_unique<FailedReadRetry>(
            *_deps.retries, [this](const QString&) { retry(); },
            [this](const QString&) { return !isDisposed() && listenerCount() > 0 && _firstFailed && !state().loading; });
    }
    _live = std::make_unique<GatewayCatchUp<InboxEvent>>(
        std::move(apply), [self] { return readFirstOf(self); }, std::move(ours), std::move(options));
}

EmbedPeopleNotifier::~EmbedPeopleNotifier()
{
    if (_live)
        _live->dispose();
}

void EmbedPeopleNotifier::onDispose()
{
    if (_retry)
        _retry->stop();
    if (_live)
        _live->dispose();
}

QCoro::Task<void> EmbedPeopleNotifier::readFirstOf(QPointer<EmbedPeopleNotifier> self)
{
    if (!self || self->isDisposed())
        co_return;
    co_await self->readFirst();
}

QCoro::Task<void> EmbedPeopleNotifier::readFirst()
{
    QPointer<EmbedPeopleNotifier> self(this);
    std::optional<EmbedEndUsersPage> page;
    std::exception_ptr failure;
    try {
        QCoro::Task<EmbedEndUsersPage> read = _deps.read(std::nullopt);
        page = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || isDisposed())
        co_return;
    if (_retry) {
        if (page)
            _retry->readSucceeded(QString());
        else
            _retry->readFailed(QString(), failure);
    }
    if (!page) {
        _firstFailed = true;
        update([&](const EmbedPeopleState& s) {
            EmbedPeopleState next = s;
            next.loading = false;
            next.error = apiErrorMessage(failure);
            return next;
        });
        co_return;
    }
    _firstFailed = false;
    update([&](const EmbedPeopleState& s) {
        EmbedPeopleMerge merged = mergeFirstEmbedPeoplePage(page->items, s.people);
        EmbedPeopleState next;
        next.people = std::move(merged.people);
        next.cursor = merged.keepCursor ? s.cursor : page->nextCursor;
        next.loaded = true;
        next.loading = false;
        return next;
    });
}

void EmbedPeopleNotifier::loadMore()
{
    if (isDisposed() || !state().cursor || state().loading)
        return;
    const QString cursor = *state().cursor;
    update([](const EmbedPeopleState& s) {
        EmbedPeopleState next = s;
        next.loading = true;
        next.error.reset();
        return next;
    });
    spawn(readNext(cursor), "embeds.people-next-page");
}

QCoro::Task<void> EmbedPeopleNotifier::readNext(QString cursor)
{
    QPointer<EmbedPeopleNotifier> self(this);
    std::optional<EmbedEndUsersPage> page;
    std::exception_ptr failure;
    try {
        QCoro::Task<EmbedEndUsersPage> read = _deps.read(cursor);
        page = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || isDisposed())
        co_return;
    update([&](const EmbedPeopleState& s) {
        EmbedPeopleState next = s;
        next.loading = false;
        if (!page) {
            next.error = apiErrorMessage(failure);
            return next;
        }
        QSet<QString> known;
        for (const EmbedEndUser& person : s.people)
            known.insert(person.actorId);
        for (const EmbedEndUser& person : page->items)
            if (!known.contains(person.actorId)) {
                known.insert(person.actorId);
                next.people.append(person);
            }
        next.cursor = page->nextCursor;
        return next;
    });
}

void EmbedPeopleNotifier::retry()
{
    if (isDisposed())
        return;
    if (!_firstFailed) {
        loadMore();
        return;
    }
    update([](const EmbedPeopleState& s) {
        EmbedPeopleState next = s;
        next.loading = true;
        next.error.reset();
        return next;
    });
    spawn(retryFirst(), "embeds.people-retry");
}

QCoro::Task<void> EmbedPeopleNotifier::retryFirst()
{
    co_await readFirst();
}

const FamilyProvider<EmbedPeopleNotifier, QString> embedPeopleProvider{
    "embedPeopleProvider",
    [](StateContainer& container, const QString& embedId) {
        AccountSession* session = sessionOrNoAccount(container);
        EmbedPeopleDeps deps;
        deps.embedId = embedId;
        EmbedsService* service = &EmbedsService::of(*session);
        deps.read = [service, embedId](std::optional<QString> cursor) {
            return service->endUsers(embedId, std::move(cursor));
        };
        if (!session->userId().isEmpty()) {
            QPointer<ChatInboxRouter> router(&session->inboxRouter());
            deps.events = [router](std::function<void(InboxEvent)> sink) {
                if (!router)
                    return std::function<void()>([] {});
                router->startForCurrentUser();
                const auto connection =
                    QObject::connect(router.data(), &ChatInboxRouter::embedPeople, router.data(),
                                     [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
                return std::function<void()>([connection] { QObject::disconnect(connection); });
            };
            deps.onConnect = gatewayOpenings(session->gateway());
        }
        deps.retries = windowProcessScheduler(container);
        return std::make_unique<EmbedPeopleNotifier>(std::move(deps));
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
