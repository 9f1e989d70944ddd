#include "providers/admin/server_admin_notifiers.h"

#include "providers/assistant/gateway_connect.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/admin/server_admins_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_api_exception.h"
#include "services/auth_http/api_error_message.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"

#include <QObject>

#include <QPointer>

#include <exception>

namespace tolvik {

namespace {

GatewayCatchUp<Json>::EventSource serverAdminInboxEvents(ChatInboxRouter& router)
{
    QPointer<ChatInboxRouter> guard(&router);
    return [guard](std::function<void(Json)> sink) -> std::function<void()> {
        if (!guard)
            return [] {};
        return listenToInboxStream(*guard, &ChatInboxRouter::serverAdmin,
                                   [sink = std::move(sink)](const InboxEvent& event) { sink(event.data); });
    };
}

// Starts a holder over the owner of the moment and follows every change of it.
template <typename H>
std::unique_ptr<H> serverAdminHolderFor(StateContainer& container)
{
    auto& owner = container.read(serverAdminsOwnerIdProvider);
    auto holder = std::make_unique<H>(container);
    holder->setOwner(owner.state());
    QPointer<StateNotifierBase> guard(&owner);
    QObject::connect(&owner, &StateNotifierBase::changed, holder.get(), [raw = holder.get(), guard, &owner] {
        if (guard && !guard->isDisposed())
            raw->setOwner(owner.state());
    });
    return holder;
}

} // namespace

ServerAdminsState ServerAdminsState::copyWith(std::optional<ServerAdminsList> newList,
                                              std::function<std::optional<QString>()> newError,
                                              std::optional<bool> newGranting,
                                              std::function<std::optional<QString>()> newRevokingId,
                                              std::optional<QMap<QString, QString>> newRevokeErrors) const
{
    ServerAdminsState copy = *this;
    if (newList)
        copy.list = std::move(newList);
    if (newError)
        copy.error = newError();
    if (newGranting)
        copy.granting = *newGranting;
    if (newRevokingId)
        copy.revokingId = newRevokingId();
    if (newRevokeErrors)
        copy.revokeErrors = std::move(*newRevokeErrors);
    return copy;
}

ServerAuditState ServerAuditState::withPage(const ServerAuditPage& page, bool loading)
{
    ServerAuditState state;
    state.entries = page.entries;
    state.names = page.names;
    state.cursor = page.nextCursor;
    state.loading = loading;
    return state;
}

ServerAdminHolder::ServerAdminHolder(StateContainer& container) : _container(&container) {}

ServerAdminsService& ServerAdminHolder::service() const
{
    // The window went with its holders; whatever still asks acts for no account.
    if (!_container)
        throw NotSignedInException();
    return *_container->read(serverAdminsServiceProvider).state();
}

bool ServerAdminHolder::takeOwner(std::optional<QString> userId)
{
    std::optional<QString> next = userId && !userId->isEmpty() ? std::move(userId) : std::nullopt;
    if (_generation > 0 && next == _userId)
        return false;
    _userId = std::move(next);
    ++_generation;
    return true;
}

// Standing

ServerStandingNotifier::ServerStandingNotifier(StateContainer& container)
    : StateNotifier(ServerStandingState{}), ServerAdminHolder(container)
{
}

ServerStandingNotifier::~ServerStandingNotifier()
{
    if (!isDisposed())
        dispose();
}

void ServerStandingNotifier::onDispose()
{
    if (_catchUp)
        _catchUp->dispose();
}

namespace {

QCoro::Task<void> serverStandingApply(QPointer<ServerStandingNotifier> self, Json data)
{
    if (self && !self->isDisposed())
        self->apply(ServerStanding::fromJson(data));
    co_return;
}

QCoro::Task<void> serverStandingFetch(QPointer<ServerStandingNotifier> self)
{
    if (self && !self->isDisposed())
        co_await self->load();
}

} // namespace

void ServerStandingNotifier::setOwner(std::optional<QString> userId)
{
    if (!takeOwner(std::move(userId)))
        return;
    _catchUp.reset();
    setState(ServerStandingState{});
    if (!_userId || !_container)
        return;
    QPointer<ServerStandingNotifier> self(this);
    GatewayCatchUp<Json>::Options options;
    options.onConnect = _container->read(gatewayConnectProvider).state().onOpen;
    GatewayCatchUp<Json>::EventSource events = _container->read(serverAdminEventsProvider).state().subscribe;
    // The catch-up may drop these callables while a fetch waits: the
    // coroutines take what they need by value, never from the closure.
    auto apply = [self](Json data) { return serverStandingApply(self, std::move(data)); };
    auto fetch = [self]() { return serverStandingFetch(self); };
    _catchUp = std::make_unique<GatewayCatchUp<Json>>(std::move(apply), std::move(fetch), std::move(events),
                                                      std::move(options));
}

QCoro::Task<void> ServerStandingNotifier::load()
{
    if (!_userId)
        co_return;
    const QString userId = *_userId;
    const quint64 generation = _generation;
    QPointer<ServerStandingNotifier> self(this);
    ServerAdminsService* admins = &service();
    if (!state().standing) {
        if (std::optional<ServerStanding> cached = admins->readStanding(userId); cached && !state().standing)
            setState(ServerStandingState{cached, state().error});
    }
    setState(ServerStandingState{state().standing, std::nullopt});
    std::optional<QString> failure;
    ServerStanding standing;
    try {
        standing = co_await admins->fetchStanding();
    } catch (...) {
        failure = apiErrorMessage(std::current_exception());
    }
    if (!self || !self->current(generation))
        co_return;
    if (failure) {
        self->setState(ServerStandingState{self->state().standing, failure});
        co_return;
    }
    self->setState(ServerStandingState{standing, std::nullopt});
    admins->writeStanding(userId, standing);
}

void ServerStandingNotifier::apply(const ServerStanding& standing)
{
    if (isDisposed())
        return;
    setState(ServerStandingState{standing, std::nullopt});
    if (_userId)
        service().writeStanding(*_userId, standing);
}

// Admins

ServerAdminsNotifier::ServerAdminsNotifier(StateContainer& container)
    : StateNotifier(ServerAdminsState{}), ServerAdminHolder(container)
{
}

void ServerAdminsNotifier::setOwner(std::optional<QString> userId)
{
    if (takeOwner(std::move(userId)))
        setState(ServerAdminsState{});
}

QCoro::Task<void> ServerAdminsNotifier::load()
{
    if (!_userId)
        co_return;
    const QString userId = *_userId;
    const quint64 generation = _generation;
    QPointer<ServerAdminsNotifier> self(this);
    ServerAdminsService* admins = &service();
    setState(state().copyWith(std::nullopt, [] { return std::nullopt; }));
    if (!state().list) {
        if (std::optional<ServerAdminsList> cached = admins->readAdmins(userId); cached && !state().list)
            setState(state().copyWith(std::move(cached)));
    }
    std::optional<QString> failure;
    ServerAdminsList list;
    try {
        list = co_await admins->listAdmins();
    } catch (const BackendApiException& error) {
        failure = error.status() == 403 ? QString::fromLatin1(kForbidden) : apiErrorMessage(error);
    } catch (...) {
        failure = apiErrorMessage(std::current_exception());
    }
    if (!self || !self->current(generation))
        co_return;
    if (failure) {
        self->setState(self->state().copyWith(std::nullopt, [failure] { return failure; }));
        co_return;
    }
    self->setState(self->state().copyWith(list));
    admins->writeAdmins(userId, list);
}

QCoro::Task<std::optional<QString>> ServerAdminsNotifier::grant(QString email)
{
    if (!_userId || state().granting)
        co_return std::nullopt;
    const quint64 generation = _generation;
    QPointer<ServerAdminsNotifier> self(this);
    QPointer<StateContainer> container = _container;
    ServerAdminsService* admins = &service();
    setState(state().copyWith(std::nullopt, nullptr, true));
    std::optional<QString> failure;
    try {
        co_await admins->grant(email);
    } catch (...) {
        failure = apiErrorMessage(std::current_exception());
    }
    if (!failure && self && self->current(generation) && container) {
        QCoro::Task<void> reloadAdmins = self->load();
        QCoro::Task<void> reloadAudit = container->read(serverAuditProvider).load();
        co_await reloadAdmins;
        co_await reloadAudit;
    }
    if (self && self->current(generation))
        self->setState(self->state().copyWith(std::nullopt, nullptr, false));
    co_return failure;
}

QCoro::Task<void> ServerAdminsNotifier::revoke(QString userId)
{
    if (!_userId)
        co_return;
    const QString ownerId = *_userId;
    const quint64 generation = _generation;
    QPointer<ServerAdminsNotifier> self(this);
    QPointer<StateContainer> container = _container;
    ServerAdminsService* admins = &service();
    QMap<QString, QString> errors = state().revokeErrors;
    errors.remove(userId);
    setState(state().copyWith(std::nullopt, nullptr, std::nullopt, [userId] { return std::optional<QString>(userId); },
                              errors));
    std::optional<QString> failure;
    try {
        co_await admins->revoke(userId);
    } catch (...) {
        failure = apiErrorMessage(std::current_exception());
    }
    if (!self || !self->current(generation))
        co_return;
    const std::function<std::optional<QString>()> noneRevoking = [] { return std::optional<QString>(); };
    if (failure) {
        QMap<QString, QString> now = self->state().revokeErrors;
        now.insert(userId, *failure);
        self->setState(self->state().copyWith(std::nullopt, nullptr, std::nullopt, noneRevoking, now));
        co_return;
    }
    std::optional<ServerAdminsList> remaining;
    if (self->state().list)
        remaining = self->state().list->without(userId);
    self->setState(self->state().copyWith(remaining, nullptr, std::nullopt, noneRevoking));
    if (remaining)
        admins->writeAdmins(ownerId, *remaining);
    if (container)
        spawn(container->read(serverAuditProvider).load(), "server audit reload");
}

// Providers

const Provider<AccountServiceNotifier<ServerAdminsService>> serverAdminsServiceProvider{
    "serverAdminsServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<ServerAdminsService>(container, [](AccountSession* session) {
            if (!session)
                return std::make_unique<ServerAdminsService>([] { return std::optional<QString>(); });
            Preferences* prefs = &session->process().preferences;
            return std::make_unique<ServerAdminsService>(session->credentials().currentToken,
                                                         [prefs] { return prefs; });
        });
    }};

const Computed<std::optional<QString>> serverAdminsOwnerIdProvider{
    "serverAdminsOwnerIdProvider", [](Watch& w) { return w.watch(ownUserIdProvider); }};

const Provider<ValueNotifier<ServerAdminEvents>> serverAdminEventsProvider{
    "serverAdminEventsProvider", [](StateContainer& container) {
        // The window's account's stream; signed out, none.
        AccountSession* session = sessionOf(container);
        return std::make_unique<ValueNotifier<ServerAdminEvents>>(ServerAdminEvents{
            session ? serverAdminInboxEvents(session->inboxRouter()) : GatewayCatchUp<Json>::EventSource()});
    }};

const Provider<ServerStandingNotifier> serverStandingProvider{
    "serverStandingProvider", [](StateContainer& c) { return serverAdminHolderFor<ServerStandingNotifier>(c); }};

const Computed<bool> isServerAdminProvider{"isServerAdminProvider", [](Watch& w) {
    const ServerStandingState& standing = w.watch(serverStandingProvider);
    return standing.standing && standing.standing->isServerAdmin;
}};

const Provider<ServerAdminsNotifier> serverAdminsProvider{
    "serverAdminsProvider", [](StateContainer& c) { return serverAdminHolderFor<ServerAdminsNotifier>(c); }};

const Provider<ServerWorkspacesNotifier> serverWorkspacesProvider{
    "serverWorkspacesProvider", [](StateContainer& c) { return serverAdminHolderFor<ServerWorkspacesNotifier>(c); }};

const Provider<ServerAuditNotifier> serverAuditProvider{
    "serverAuditProvider", [](StateContainer& c) { return serverAdminHolderFor<ServerAuditNotifier>(c); }};

std::vector<ProviderOverride> serverAdminHoldersInScope()
{
    return {serverStandingProvider.inScope(), isServerAdminProvider.inScope(), serverAdminsProvider.inScope(),
            serverWorkspacesProvider.inScope(), serverAuditProvider.inScope()};
}

QString ServerWorkspacesNotifier::failureText(const std::exception_ptr& failure, const QString& fallback)
{
    return apiErrorMessage(failure, fallback);
}

} // namespace tolvik
