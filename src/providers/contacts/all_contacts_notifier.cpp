#include "providers/contacts/all_contacts_notifier.h"

#include "database/cache/app_cache_database.h"
#include "providers/presence/account_switch.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/contacts/contact_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/sync/holder_domain.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {

namespace {

void allContactsNote(const QString& line)
{
    qCDebug(logCategory("contacts.requests")).noquote() << line;
}

} // namespace

ContactCacheState ContactCacheState::copyWith(std::optional<QList<ContactRequest>> requests,
                                              std::optional<qint64> count, std::optional<bool> loading,
                                              std::function<std::optional<QString>()> answering) const
{
    ContactCacheState copy = *this;
    if (requests)
        copy.incomingRequests = std::move(*requests);
    if (count)
        copy.pendingCount = *count;
    if (loading)
        copy.isLoading = *loading;
    if (answering)
        copy.answeringId = answering();
    return copy;
}

namespace {

QCoro::Task<void> allContactsRefreshOnce(QPointer<AllContactsNotifier> self)
{
    if (self && !self->isDisposed())
        co_await self->refreshRequests();
}

} // namespace

AllContactsNotifier::AllContactsNotifier(std::function<std::optional<QString>()> userId)
    : AllContactsNotifier(std::move(userId), Deps{})
{
}

AllContactsNotifier::AllContactsNotifier(std::function<std::optional<QString>()> userId, Deps deps)
    : StateNotifier(ContactCacheState{})
    , _userId(std::move(userId))
    , _own(deps.service ? nullptr : std::make_unique<ContactService>(deps.tokens))
    , _service(deps.service ? deps.service : _own.get())
    , _cache(deps.cache ? deps.cache : &AppCacheDatabase::instance())
    , _registry(deps.registry)
{
    spawn(hydrateFromCache(), "contacts.hydrate");
    registerWithSyncRegistry();

    QPointer<AllContactsNotifier> self(this);
    // The coroutine takes its holder by value, never from the closure.
    _live = refetchOnChange([self]() { return allContactsRefreshOnce(self); },
                            std::move(deps.events), std::move(deps.onConnect));
}

AllContactsNotifier::~AllContactsNotifier()
{
    if (!isDisposed())
        dispose();
}

void AllContactsNotifier::onDispose()
{
    if (_live)
        _live->dispose();
}

void AllContactsNotifier::signedOut()
{
    _fetched = false;
    if (!isDisposed())
        setState(ContactCacheState{});
}

void AllContactsNotifier::registerWithSyncRegistry()
{
    if (_registry)
        registerHolderDomain(*_registry, QString::fromLatin1(kDomain), SyncPriority::low, false, this,
                             &AllContactsNotifier::hydrateFromCache, &AllContactsNotifier::refreshRequests);
}

QCoro::Task<void> AllContactsNotifier::hydrateFromCache()
{
    const std::optional<QString> userId = _userId ? _userId() : std::nullopt;
    if (!userId)
        co_return;
    QPointer<AllContactsNotifier> self(this);
    AppCacheDatabase* cache = _cache;
    QList<ContactRequest> mine;
    try {
        for (const ContactRequest& request : co_await cache->getContactRequests()) {
            // Another account's cached requests are never shown.
            if (request.toUserId() == *userId)
                mine.append(request);
        }
    } catch (const std::exception& error) {
        allContactsNote(QStringLiteral("hydration failed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    // A backend list that arrived while the cache was read is newer: keep it.
    if (!self || self->isDisposed() || mine.isEmpty() || self->_fetched)
        co_return;
    std::stable_sort(mine.begin(), mine.end(), [](const ContactRequest& a, const ContactRequest& b) {
        return a.createdAt() > b.createdAt();
    });
    const qint64 count = mine.size();
    self->setState(self->state().copyWith(std::move(mine), count, false));
}

QCoro::Task<bool> AllContactsNotifier::refreshRequests()
{
    const std::optional<QString> userId = _userId ? _userId() : std::nullopt;
    QPointer<AllContactsNotifier> self(this);
    ContactService* service = _service;
    AppCacheDatabase* cache = _cache;
    IncomingContactRequests fetched;
    try {
        fetched = co_await service->getIncomingRequests();
    } catch (const std::exception& error) {
        allContactsNote(QStringLiteral("refresh failed: ") + QString::fromUtf8(error.what()));
        if (self && !self->isDisposed())
            self->setState(self->state().copyWith(std::nullopt, std::nullopt, false));
        co_return false;
    }
    if (!self || self->isDisposed())
        co_return false;
    // Another account signed in while the backend answered: not this user's list.
    if ((self->_userId ? self->_userId() : std::nullopt) != userId)
        co_return false;
    self->_fetched = true;
    self->setState(self->state().copyWith(fetched.requests, fetched.pendingCount, false));
    // The cache holds a signed-in user's requests only.
    if (!userId)
        co_return false;
    try {
        co_await cache->saveContactRequests(fetched.requests);
    } catch (const std::exception& error) {
        allContactsNote(QStringLiteral("saving failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    co_return true;
}

void AllContactsNotifier::drop(const QString& requestId)
{
    if (isDisposed())
        return;
    QList<ContactRequest> rest = state().incomingRequests;
    const auto removed = rest.removeIf([&](const ContactRequest& r) { return r.id() == requestId; });
    if (removed == 0)
        return;
    setState(state().copyWith(std::move(rest), std::max<qint64>(0, state().pendingCount - 1), std::nullopt));
}

QCoro::Task<ContactAnswerOutcome> AllContactsNotifier::answer(QString requestId, bool accept)
{
    const auto found = std::find_if(state().incomingRequests.cbegin(), state().incomingRequests.cend(),
                                    [&](const ContactRequest& r) { return r.id() == requestId; });
    if (found == state().incomingRequests.cend() || state().answeringId)
        co_return ContactAnswerOutcome{std::nullopt, QString::fromLatin1(kAlreadyAnswered)};
    const ContactRequest request = *found;
    QPointer<AllContactsNotifier> self(this);
    setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, [&] { return std::optional(requestId); }));
    if (!accept)
        drop(requestId);

    ContactService* service = _service;
    AppCacheDatabase* cache = _cache;
    ContactAnswerOutcome outcome;
    try {
        outcome.roomId = co_await service->answerRequest(requestId, accept);
        if (self) {
            self->drop(requestId);
            spawn([](AppCacheDatabase* db, QList<ContactRequest> rest) -> QCoro::Task<void> {
                try {
                    co_await db->saveContactRequests(std::move(rest));
                } catch (const std::exception&) {
                }
            }(cache, self->state().incomingRequests), "contacts.answer.save");
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        outcome.refusal = ContactService::contactRefusal(error).message;
        if (self && !self->isDisposed()) {
            const bool gone = std::none_of(self->state().incomingRequests.cbegin(),
                                           self->state().incomingRequests.cend(),
                                           [&](const ContactRequest& r) { return r.id() == requestId; });
            if (gone) {
                QList<ContactRequest> back = self->state().incomingRequests;
                back.prepend(request);
                self->setState(self->state().copyWith(std::move(back), self->state().pendingCount + 1, std::nullopt));
            }
        }
    }
    if (self && !self->isDisposed())
        self->setState(self->state().copyWith(std::nullopt, std::nullopt, std::nullopt,
                                              [] { return std::optional<QString>(); }));
    co_return outcome;
}

const Provider<AllContactsNotifier> allContactsProvider{"allContactsProvider", [](StateContainer& container) {
    auto& userId = container.read(ownUserIdProvider);
    QPointer<StateNotifierBase> guard(&userId);
    // The window's account's request stream, openings and sync; signed out, none.
    AllContactsNotifier::Deps deps;
    deps.tokens = sessionTokensOf(container);
    if (AccountSession* session = sessionOf(container)) {
        deps.registry = &session->syncRegistry();
        deps.events = inboxStreamTicks(session->inboxRouter(), &ChatInboxRouter::contactRequests);
        deps.onConnect = gatewayOpenings(session->gateway());
    } else {
        deps.onConnect = gatewayNeverConnects();
    }
    auto notifier = std::make_unique<AllContactsNotifier>([guard, &userId]() -> std::optional<QString> {
        if (!guard || guard->isDisposed())
            return std::nullopt;
        return userId.state();
    }, std::move(deps));
    followSignedInUser(container, notifier.get(),
                       [raw = notifier.get()](const std::optional<QString>& before, const std::optional<QString>& now) {
        // Signing out, or another account: nothing of the previous one stays.
        if (before)
            raw->signedOut();
        if (now)
            spawn(raw->hydrateFromCache(), "contacts.signIn.hydrate");
    });
    return notifier;
}};

const Computed<std::optional<QList<ContactRequest>>> incomingContactsProvider{
    "incomingContactsProvider", [](Watch& watch) -> std::optional<QList<ContactRequest>> {
        const ContactCacheState& state = watch.watch(allContactsProvider);
        if (state.isLoading && state.incomingRequests.isEmpty())
            return std::nullopt;
        return state.incomingRequests;
    }};

const Computed<qint64> pendingContactCountProvider{"pendingContactCountProvider", [](Watch& watch) {
    const ContactCacheState& state = watch.watch(allContactsProvider);
    return std::max<qint64>(state.pendingCount, state.incomingRequests.size());
}};

} // namespace tolvik
