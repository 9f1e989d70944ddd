#include "providers/room_info/room_ways_in_provider.h"

#include "models/ways_in/ways_in_snapshot.h"
#include "providers/features/workspace_source.h"
#include "providers/session/session_dio.h"
#include "providers/state/state_container.h"
#include "services/auth_http/api_error_message.h"
#include "services/connectors/github_app_service.h"
#include "services/mail/mail_message_service.h"
#include "services/ways_in/ways_in_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <variant>

namespace tolvik {

namespace room_ways_in_detail {

template <typename T>
using Outcome = std::variant<T, std::exception_ptr>;

template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    try {
        co_return Outcome<T>(co_await std::move(task));
    } catch (...) {
        co_return Outcome<T>(std::current_exception());
    }
}

Json settingsWith(const Json& settings, const char* key, Json value)
{
    Json next = settings.is_object() ? settings : Json::object();
    next[key] = std::move(value);
    return next;
}

std::optional<EventSource> lastManagedGitHub(const std::optional<QList<EventSource>>& sources)
{
    std::optional<EventSource> found;
    for (const EventSource& source : sources.value_or(QList<EventSource>())) {
        if (source.slug == QLatin1String("github") && source.canManage)
            found = source;
    }
    return found;
}

} // namespace room_ways_in_detail

RoomWaysInState RoomWaysInState::copyWith(std::optional<RoomIntake> nextIntake,
                                          std::optional<QList<EventSource>> nextSources,
                                          std::optional<bool> nextLoadFailed,
                                          std::optional<QMap<QString, bool>> nextBusy,
                                          std::optional<QMap<QString, QString>> nextErrors,
                                          std::optional<QMap<QString, QString>> nextHookUrls) const
{
    RoomWaysInState next = *this;
    if (nextIntake)
        next.intake = std::move(*nextIntake);
    if (nextSources)
        next.sources = std::move(*nextSources);
    if (nextLoadFailed)
        next.loadFailed = *nextLoadFailed;
    if (nextBusy)
        next.busy = std::move(*nextBusy);
    if (nextErrors)
        next.errors = std::move(*nextErrors);
    if (nextHookUrls)
        next.hookUrls = std::move(*nextHookUrls);
    return next;
}

RoomWaysInNotifier::RoomWaysInNotifier(QString roomId, WaysInService* service, QString userId)
    : StateNotifier(RoomWaysInState{}), _roomId(std::move(roomId)), _service(service), _userId(std::move(userId))
{
}

void RoomWaysInNotifier::startItem(const QString& item)
{
    QMap<QString, bool> busy = state().busy;
    busy.insert(item, true);
    QMap<QString, QString> errors = state().errors;
    errors.remove(item);
    setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, busy, errors));
}

void RoomWaysInNotifier::endItem(const Self& self, const QString& item, std::exception_ptr error)
{
    if (!alive(self))
        return;
    const RoomWaysInState& current = self->state();
    QMap<QString, bool> busy = current.busy;
    busy.remove(item);
    std::optional<QMap<QString, QString>> errors;
    if (error) {
        errors = current.errors;
        errors->insert(item, apiErrorMessage(error));
    }
    self->setState(current.copyWith(std::nullopt, std::nullopt, std::nullopt, busy, errors));
}

void RoomWaysInNotifier::commit(RoomWaysInState next)
{
    WaysInSnapshot snapshot{next.intake, next.sources};
    setState(std::move(next));
    _service->writeCache(_userId, _roomId, snapshot);
}

void RoomWaysInNotifier::upsert(const Self& self, const EventSource& source)
{
    if (!alive(self))
        return;
    const QList<EventSource> current = self->state().sources.value_or(QList<EventSource>());
    QList<EventSource> next;
    bool replaced = false;
    for (const EventSource& entry : current) {
        if (entry.id == source.id) {
            next.append(source);
            replaced = true;
        } else {
            next.append(entry);
        }
    }
    if (!replaced)
        next.prepend(source);
    self->commit(self->state().copyWith(std::nullopt, next));
}

void RoomWaysInNotifier::storeHookUrl(const Self& self, const QString& sourceId, const QString& hookUrl)
{
    if (!alive(self))
        return;
    QMap<QString, QString> hookUrls = self->state().hookUrls;
    hookUrls.insert(sourceId, hookUrl);
    self->setState(self->state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                          hookUrls));
}

QCoro::Task<void> RoomWaysInNotifier::mint(Self self, WaysInService* service, EventSource source)
{
    const SourceToken token = co_await service->rotateSource(source.id);
    upsert(self, token.source);
    storeHookUrl(self, source.id, token.hookUrl);
}

QCoro::Task<EventSource> RoomWaysInNotifier::createAndPlace(Self self, WaysInService* service, QString displayName,
                                                            QString roomId, QString slug)
{
    const EventSource created = co_await service->createSource(std::move(displayName), std::move(roomId),
                                                               std::move(slug));
    upsert(self, created);
    co_return created;
}

QCoro::Task<void> RoomWaysInNotifier::finishFormSteps(Self self, WaysInService* service, EventSource source,
                                                      QString title)
{
    EventSource current = source;
    if (!current.hasForm()) {
        Json settings = room_ways_in_detail::settingsWith(current.settings, "form", defaultFormSettings(title).toJson());
        current = co_await service->configureSource(current.id, std::move(settings));
        upsert(self, current);
    }
    // Turning the form on mints a secret URL; the form's row never shows it.
    if (!current.accepting)
        co_await mint(self, service, current);
}

QCoro::Task<void> RoomWaysInNotifier::load()
{
    WaysInService* service = _service;
    const std::optional<WaysInSnapshot> snapshot = service->readCache(_userId, _roomId);
    if (snapshot && !state().intake && !state().sources)
        setState(state().copyWith(snapshot->intake, snapshot->sources));
    co_await refreshWaysIn();
}

QCoro::Task<void> RoomWaysInNotifier::refreshWaysIn()
{
    Self self(this);
    WaysInService* service = _service;
    const QString roomId = _roomId;
    QCoro::Task<room_ways_in_detail::Outcome<RoomIntake>> intakeFetch =
        room_ways_in_detail::capture(service->getRoomIntake(roomId));
    QCoro::Task<room_ways_in_detail::Outcome<QList<EventSource>>> sourcesFetch =
        room_ways_in_detail::capture(service->listRoomSources(roomId));
    room_ways_in_detail::Outcome<RoomIntake> intake = co_await std::move(intakeFetch);
    room_ways_in_detail::Outcome<QList<EventSource>> sources = co_await std::move(sourcesFetch);
    if (!alive(self))
        co_return;
    const RoomIntake* fetchedIntake = std::get_if<RoomIntake>(&intake);
    const QList<EventSource>* fetchedSources = std::get_if<QList<EventSource>>(&sources);
    RoomWaysInState next = self->state();
    if (fetchedIntake)
        next.intake = *fetchedIntake;
    if (fetchedSources)
        next.sources = *fetchedSources;
    next.loadFailed = !fetchedIntake || !fetchedSources;
    self->commit(std::move(next));
}

QCoro::Task<void> RoomWaysInNotifier::createWebhook()
{
    Self self(this);
    WaysInService* service = _service;
    const QString roomId = _roomId;
    startItem(kWaysInNewHook);
    std::optional<EventSource> created;
    std::exception_ptr failure;
    try {
        created = co_await createAndPlace(self, service, QStringLiteral("Webhook"), roomId,
                                          newSourceSlug(SourceKind::webhook));
    } catch (...) {
        failure = std::current_exception();
    }
    endItem(self, kWaysInNewHook, failure);
    if (!created)
        co_return;
    // The URL stands in hookUrls for the new row to show once. The holder
    // may be gone by now: the source still gets its URL on the server.
    co_await mintUnderId(self, service, *created);
}

QCoro::Task<void> RoomWaysInNotifier::createForm(QString title)
{
    Self self(this);
    WaysInService* service = _service;
    const QString roomId = _roomId;
    startItem(kWaysInNewForm);
    std::optional<EventSource> created;
    std::exception_ptr failure;
    try {
        created = co_await createAndPlace(self, service, title, roomId, newSourceSlug(SourceKind::form));
    } catch (...) {
        failure = std::current_exception();
    }
    endItem(self, kWaysInNewForm, failure);
    if (!created)
        co_return;
    co_await finishUnderId(self, service, *created, title);
}

QCoro::Task<void> RoomWaysInNotifier::finishForm(EventSource source, QString title)
{
    return finishUnderId(Self(this), _service, std::move(source), std::move(title));
}

QCoro::Task<void> RoomWaysInNotifier::finishUnderId(Self self, WaysInService* service, EventSource source,
                                                    QString title)
{
    const QString item = source.id;
    if (alive(self))
        self->startItem(item);
    std::exception_ptr failure;
    try {
        co_await finishFormSteps(self, service, source, title);
    } catch (...) {
        failure = std::current_exception();
    }
    endItem(self, item, failure);
}

QCoro::Task<bool> RoomWaysInNotifier::saveForm(EventSource source, SourceFormSettings form)
{
    Self self(this);
    WaysInService* service = _service;
    const QString item = source.id;
    startItem(item);
    std::exception_ptr failure;
    try {
        Json settings = room_ways_in_detail::settingsWith(source.settings, "form", form.toJson());
        const EventSource answered = co_await service->configureSource(source.id, std::move(settings));
        upsert(self, answered);
    } catch (...) {
        failure = std::current_exception();
    }
    endItem(self, item, failure);
    co_return !failure;
}

QCoro::Task<void> RoomWaysInNotifier::setNotify(EventSource source, bool notify)
{
    Self self(this);
    WaysInService* service = _service;
    const QString item = source.id;
    startItem(item);
    Json settings = room_ways_in_detail::settingsWith(source.settings, "notify", Json(notify));
    upsert(self, source.withSettings(settings));
    std::exception_ptr failure;
    try {
        const EventSource answered = co_await service->configureSource(source.id, std::move(settings));
        upsert(self, answered);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        upsert(self, source);
    endItem(self, item, failure);
}

QCoro::Task<void> RoomWaysInNotifier::rotate(EventSource source)
{
    return mintUnderId(Self(this), _service, std::move(source));
}

QCoro::Task<void> RoomWaysInNotifier::mintUnderId(Self self, WaysInService* service, EventSource source)
{
    const QString item = source.id;
    if (alive(self))
        self->startItem(item);
    std::exception_ptr failure;
    try {
        co_await mint(self, service, source);
    } catch (...) {
        failure = std::current_exception();
    }
    endItem(self, item, failure);
}

QCoro::Task<void> RoomWaysInNotifier::disable(EventSource source, std::optional<QString> item)
{
    Self self(this);
    WaysInService* service = _service;
    const QString key = item.value_or(source.id);
    const QString sourceId = source.id;
    startItem(key);
    std::exception_ptr failure;
    try {
        const EventSource answered = co_await service->disableSource(sourceId);
        upsert(self, answered);
        if (alive(self)) {
            QMap<QString, QString> hookUrls = self->state().hookUrls;
            hookUrls.remove(sourceId);
            self->setState(self->state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                  std::nullopt, hookUrls));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    endItem(self, key, failure);
}

QCoro::Task<bool> RoomWaysInNotifier::bindIntake(std::optional<QString> addressId,
                                                 std::optional<HostedIntakeAddress> create)
{
    Self self(this);
    WaysInService* service = _service;
    const QString roomId = _roomId;
    startItem(kWaysInIntake);
    std::exception_ptr failure;
    try {
        const RoomIntake intake = co_await service->setRoomIntake(roomId, addressId, create);
        if (alive(self))
            self->commit(self->state().copyWith(intake));
    } catch (...) {
        failure = std::current_exception();
    }
    endItem(self, kWaysInIntake, failure);
    co_return !failure;
}

QCoro::Task<void> RoomWaysInNotifier::releaseIntake()
{
    Self self(this);
    WaysInService* service = _service;
    const QString roomId = _roomId;
    startItem(kWaysInIntake);
    std::exception_ptr failure;
    try {
        co_await service->releaseRoomIntake(roomId);
        // Released is released, whatever the answer still lists.
        if (alive(self))
            self->commit(self->state().copyWith(RoomIntake{roomId, {}}));
    } catch (...) {
        failure = std::current_exception();
    }
    endItem(self, kWaysInIntake, failure);
}

QCoro::Task<void> RoomWaysInNotifier::routeGitHubHere()
{
    Self self(this);
    WaysInService* service = _service;
    const QString roomId = _roomId;
    startItem(kWaysInGitHub);
    std::optional<EventSource> route = room_ways_in_detail::lastManagedGitHub(state().sources);
    std::exception_ptr failure;
    try {
        if (!route)
            route = co_await service->createSource(QStringLiteral("GitHub"), roomId, QStringLiteral("github"));
        upsert(self, *route);
        // The route's URL is the GitHub app's business: it is not kept.
        const SourceToken token = co_await service->rotateSource(route->id);
        upsert(self, token.source);
    } catch (...) {
        failure = std::current_exception();
    }
    endItem(self, kWaysInGitHub, failure);
}

namespace {

// The account's ways in, with GitHub and mail clients of their own over the account's tokens.
struct RoomWaysInAccount
{
    explicit RoomWaysInAccount(AccountSession& session)
        : mail(sessionDio(session))
        , github([&session] {
              GitHubAppService::Deps deps;
              deps.accessToken = session.credentials().currentToken;
              deps.signedInUserId = [userId = session.userId()]() -> std::optional<QString> { return userId; };
              deps.preferences = &session.process().preferences;
              return deps;
          }())
        , waysIn(session.credentials().currentToken, &mail, &github, &session.process().preferences)
    {
    }

    MailMessageService mail;
    GitHubAppService github;
    WaysInService waysIn;
};

WaysInService& roomWaysInOf(AccountSession& session)
{
    return sessionService<RoomWaysInAccount>(session, [](AccountSession& owner) {
               return std::make_unique<RoomWaysInAccount>(owner);
           }).waysIn;
}

} // namespace

const Provider<AccountServiceNotifier<WaysInService>> waysInServiceProvider{
    "waysInServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<WaysInService>(container, &roomWaysInOf,
                                                   [] {
                                                       // Signed out: nobody's, so nothing is sent.
                                                       return std::make_unique<WaysInService>(
                                                           std::function<std::optional<QString>()>());
                                                   });
    }};

const FamilyProvider<RoomWaysInNotifier, QString> roomWaysInProvider{
    "roomWaysInProvider",
    [](StateContainer& container, const QString& roomId) {
        WaysInService* service = container.read(waysInServiceProvider).state();
        auto& userId = container.read(signedInUserIdProvider);
        auto holder = std::make_unique<RoomWaysInNotifier>(roomId, service, userId.state().value_or(QString()));
        // Another user gets a new holder, reading that user's snapshot.
        QPointer<StateContainer> owner(&container);
        QObject::connect(&userId, &StateNotifierBase::changed, holder.get(), [owner, roomId] {
            if (owner)
                owner->invalidate(roomWaysInProvider(roomId));
        }, Qt::QueuedConnection);
        spawn(holder->load(), "room ways in");
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
