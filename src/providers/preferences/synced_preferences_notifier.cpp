#include "providers/preferences/synced_preferences_notifier.h"

#include "providers/assistant/gateway_connect.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_preference_store.h"
#include "services/auth/auth_state.h"
#include "services/auth/hosted_auth_client.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"
#include "core/features/synced_preference_keys.h"
#include "services/preferences/user_preferences_service.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace tolvik {

namespace {

QString syncedPrefsKeyText(const std::string& key)
{
    return QString::fromStdString(key);
}

std::string syncedPrefsStdKey(const QString& key)
{
    return key.toStdString();
}

// Same value as the store sees it: both absent, or the same JSON text.
bool syncedPrefsSameValue(const Json* current, const Json& incoming)
{
    if (!current)
        return incoming.is_null();
    return current->dump() == incoming.dump();
}

[[nodiscard]] QCoro::Task<void> syncedPrefsApplyEvent(QPointer<SyncedPreferencesNotifier> store, Json data)
{
    if (store && data.is_object()) {
        const auto it = data.find("preferences");
        if (it != data.end())
            store->applyRemote(*it);
    }
    co_return;
}

} // namespace

const Provider<SyncedPreferencesNotifier> syncedPreferencesProvider{"syncedPreferencesProvider", [](StateContainer& container) {
    // The store outlives accounts (it follows the sign-in); its live parts follow the session host.
    SyncedPreferencesNotifier::Options options;
    if (SessionHost* host = container.sessionHost()) {
        options.listenInbox = SyncedPreferencesNotifier::followedAccountInbox(*host);
        options.onReconnect = followedAccountReconnects(*host);
        // The account signed in when each request starts, through its own session's credentials.
        options.tokens = [guarded = QPointer<SessionHost>(host)]() -> std::optional<QString> {
            AccountSession* session = guarded ? guarded->current() : nullptr;
            return session ? session->credentials().currentToken() : std::nullopt;
        };
    }
    auto store = std::make_unique<SyncedPreferencesNotifier>(std::move(options));
    if (HostedAuthClient* client = signInClientOf(container))
        bindSyncedPreferencesToSignIn(*store, *client);
    return store;
}};

SyncedPreferencesNotifier::SyncedPreferencesNotifier() : SyncedPreferencesNotifier(Options{}) {}

SyncedPreferencesNotifier::SyncedPreferencesNotifier(Options options)
    : StateNotifier(SyncedPreferences{}), _options(std::move(options))
{
    if (!_options.service) {
        _ownService = std::make_unique<UserPreferencesService>(_options.tokens);
        _options.service = _ownService.get();
    }
    QPointer<SyncedPreferencesNotifier> self(this);
    GatewayCatchUp<Json>::Options live;
    live.catchUpNow = false;
    live.onConnect = _options.onReconnect ? _options.onReconnect : gatewayNeverConnects();
    _live = std::make_unique<GatewayCatchUp<Json>>(
        [self](Json data) { return syncedPrefsApplyEvent(self, std::move(data)); },
        [self]() -> QCoro::Task<void> {
            if (!self)
                return []() -> QCoro::Task<void> { co_return; }();
            return self->catchUp();
        },
        [self](std::function<void(Json)> sink) -> std::function<void()> {
            if (self)
                self->_remoteSink = std::move(sink);
            return [self] {
                if (self)
                    self->_remoteSink = nullptr;
            };
        },
        std::move(live));
    if (_options.flushOnQuit && QCoreApplication::instance())
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { flushBeforeQuit(); });
}

SyncedPreferencesNotifier::~SyncedPreferencesNotifier()
{
    _flushTimer.cancel();
    _readRetryTimer.cancel();
    releaseInbox();
    if (_live)
        _live->dispose();
}

void SyncedPreferencesNotifier::onDispose()
{
    if (_live)
        _live->dispose();
    _flushTimer.cancel();
    _readRetryTimer.cancel();
    releaseInbox();
}

qint64 SyncedPreferencesNotifier::backOff(qint64 delayMs)
{
    return std::clamp<qint64>(delayMs * 2, 100, kMaxBackOffMs);
}

QString SyncedPreferencesNotifier::mirrorKey(const QString& userId)
{
    return QStringLiteral("brisko_synced_prefs_") + userId;
}

void SyncedPreferencesNotifier::clearMirrorFor(const QString& userId, Preferences* mirror)
{
    if (userId.isEmpty())
        return;
    (mirror ? *mirror : Preferences::instance()).remove(mirrorKey(userId));
}

UserPreferencesService& SyncedPreferencesNotifier::service() const
{
    return *_options.service;
}

Preferences& SyncedPreferencesNotifier::mirror() const
{
    return _options.mirror ? *_options.mirror : Preferences::instance();
}

bool SyncedPreferencesNotifier::hasValue(const QString& key) const
{
    return state().values.contains(syncedPrefsStdKey(key));
}

Json SyncedPreferencesNotifier::rawValue(const QString& key) const
{
    const Json& values = state().values;
    const auto it = values.find(syncedPrefsStdKey(key));
    return it == values.end() ? Json() : *it;
}

void SyncedPreferencesNotifier::writeMirror()
{
    if (!_userId)
        return;
    mirror().setString(mirrorKey(*_userId), toJsonString(state().values));
}

void SyncedPreferencesNotifier::subscribeInbox(const QString& userId)
{
    releaseInbox();
    QPointer<SyncedPreferencesNotifier> self(this);
    auto handler = [self](const Json& data) {
        if (self && self->_remoteSink)
            self->_remoteSink(data);
    };
    if (_options.listenInbox)
        _releaseInbox = _options.listenInbox(userId, handler);
}

namespace {

struct SyncedPrefsInboxRelay
{
    QString userId;
    std::function<void(const Json&)> handler;
    std::function<void()> off;
    QMetaObject::Connection follow;
};

void syncedPrefsInboxBind(const std::shared_ptr<SyncedPrefsInboxRelay>& relay, AccountSession* session)
{
    if (auto release = std::exchange(relay->off, nullptr))
        release();
    // Only the user's own session carries the user's changes.
    if (!session || session->userId() != relay->userId)
        return;
    ChatInboxRouter& router = session->inboxRouter();
    router.start(relay->userId);
    std::weak_ptr<SyncedPrefsInboxRelay> weak = relay;
    relay->off = listenToInboxStream(router, &ChatInboxRouter::preferences, [weak](const InboxEvent& event) {
        if (auto alive = weak.lock(); alive && event.recipientId == alive->userId)
            alive->handler(event.data);
    });
}

} // namespace

SyncedPreferencesNotifier::InboxListen SyncedPreferencesNotifier::followedAccountInbox(SessionHost& host)
{
    QPointer<SessionHost> guard(&host);
    return [guard](const QString& userId, std::function<void(const Json&)> handler) -> std::function<void()> {
        if (!guard)
            return [] {};
        auto relay = std::make_shared<SyncedPrefsInboxRelay>();
        relay->userId = userId;
        relay->handler = std::move(handler);
        syncedPrefsInboxBind(relay, guard->current());
        std::weak_ptr<SyncedPrefsInboxRelay> weak = relay;
        relay->follow = QObject::connect(guard.data(), &SessionHost::sessionChanged, guard.data(),
                                         [weak](AccountSession* session) {
                                             if (auto alive = weak.lock())
                                                 syncedPrefsInboxBind(alive, session);
                                         });
        return [relay] {
            QObject::disconnect(relay->follow);
            syncedPrefsInboxBind(relay, nullptr);
        };
    };
}

void SyncedPreferencesNotifier::releaseInbox()
{
    if (auto release = std::exchange(_releaseInbox, nullptr))
        release();
}

void SyncedPreferencesNotifier::load(const QString& userId)
{
    if (_userId == userId)
        return;
    _userId = userId;
    _edited.clear();
    _adopted.clear();
    _remoteAt.clear();
    _pending = Json::object();
    _flushDelay = kFlushDelayMs;
    _flushTimer.cancel();
    _readRetryTimer.cancel();
    _readDelay = kFlushDelayMs;
    SyncedPreferences fresh;
    fresh.userId = userId;
    setState(fresh);
    subscribeInbox(userId);

    Json values = Json::object();
    if (const std::optional<QString> text = mirror().getString(mirrorKey(userId))) {
        if (std::optional<Json> decoded = parseJson(*text); decoded && decoded->is_object())
            values = std::move(*decoded);
    }
    setState(state().copyWith(std::move(values), true, false, std::set<QString>{}));
    spawn(readServer(userId), "synced preferences read");
}

void SyncedPreferencesNotifier::reset()
{
    _flushTimer.cancel();
    _readRetryTimer.cancel();
    _userId.reset();
    _edited.clear();
    _adopted.clear();
    _remoteAt.clear();
    _pending = Json::object();
    _flushDelay = kFlushDelayMs;
    _readDelay = kFlushDelayMs;
    releaseInbox();
    if (!isDisposed())
        setState(SyncedPreferences{});
}

void SyncedPreferencesNotifier::keepNewerRemote(Json& values, quint64 since) const
{
    const Json& current = state().values;
    for (const auto& [key, seq] : _remoteAt) {
        if (seq <= since)
            continue;
        const auto local = current.find(key);
        if (local != current.end())
            values[key] = *local;
        else
            values.erase(key);
    }
}

Json SyncedPreferencesNotifier::reconcile(const Json& server, quint64 remoteSince)
{
    Json result = server.is_object() ? server : Json::object();
    keepNewerRemote(result, remoteSince);
    const Json& current = state().values;
    for (const QString& key : _edited) {
        const std::string k = syncedPrefsStdKey(key);
        const auto local = current.find(k);
        if (local == current.end()) {
            result.erase(k);
            continue;
        }
        Json value = *local;
        const auto remote = result.find(k);
        if (value.is_object() && remote != result.end() && remote->is_object()) {
            Json merged = *remote;
            for (auto it = local->begin(); it != local->end(); ++it)
                merged[it.key()] = it.value();
            value = std::move(merged);
        }
        if (_pending.contains(k))
            _pending[k] = value;
        result[k] = std::move(value);
    }
    return result;
}

QCoro::Task<void> SyncedPreferencesNotifier::readServer(QString userId)
{
    QPointer<SyncedPreferencesNotifier> self(this);
    UserPreferencesService* api = &service();
    const quint64 remoteSince = _remoteSeq;
    Json server;
    bool ok = false;
    try {
        server = co_await api->fetch();
        ok = true;
    } catch (const std::exception&) {
        ok = false;
    }
    if (!self || self->isDisposed() || self->_userId != userId)
        co_return;
    if (!ok) {
        self->_readDelay = backOff(self->_readDelay);
        self->_readRetryTimer.cancel();
        self->_readRetryTimer = Scheduler::instance().singleShot(self->_readDelay, [self, userId] {
            if (self && !self->isDisposed() && self->_userId == userId)
                spawn(self->readServer(userId), "synced preferences read");
        });
        co_return;
    }
    Json values = self->reconcile(server, remoteSince);
    self->setState(self->state().copyWith(std::move(values), std::nullopt, true));
    self->writeMirror();
    if (!self->_pending.empty())
        self->restartFlushTimer(kFlushDelayMs);
}

void SyncedPreferencesNotifier::set(const QString& key, Json value)
{
    const std::string k = syncedPrefsStdKey(key);
    _edited.insert(key);
    Json values = state().values;
    if (value.is_null())
        values.erase(k);
    else
        values[k] = value;
    std::set<QString> refused = state().refusedKeys;
    refused.erase(key);
    setState(state().copyWith(std::move(values), true, std::nullopt, std::move(refused)));
    if (!_userId)
        return;
    writeMirror();
    _pending[k] = std::move(value);
    if (state().synced)
        restartFlushTimer(kFlushDelayMs);
}

void SyncedPreferencesNotifier::restartFlushTimer(qint64 delayMs)
{
    _flushTimer.cancel();
    QPointer<SyncedPreferencesNotifier> self(this);
    _flushTimer = Scheduler::instance().singleShot(delayMs, [self] {
        if (self && !self->isDisposed())
            self->flush();
    });
}

void SyncedPreferencesNotifier::flush()
{
    if (_pending.empty() || !state().synced || _flushing)
        return;
    startFlight();
}

void SyncedPreferencesNotifier::startFlight()
{
    if (!_userId || _pending.empty() || _flushing)
        return;
    _flushing = true;
    Json snapshot = std::exchange(_pending, Json::object());
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
        _inFlight.insert(syncedPrefsKeyText(it.key()));
    spawn(runFlush(*_userId, std::move(snapshot)), "synced preferences flush");
}

QCoro::Task<void> SyncedPreferencesNotifier::runFlush(QString userId, Json snapshot)
{
    QPointer<SyncedPreferencesNotifier> self(this);
    UserPreferencesService* api = &service();
    Json reply;
    // 0 accepted, 1 refused, 2 failed (plain ints: the coroutine frame keeps them).
    int outcome = 2;
    try {
        reply = co_await api->patch(snapshot);
        outcome = 0;
    } catch (const PreferenceRefused&) {
        outcome = 1;
    } catch (const std::exception&) {
        outcome = 2;
    }
    if (!self)
        co_return;
    const bool sameUser = !self->isDisposed() && self->_userId == userId;
    bool retryScheduled = false;
    switch (outcome) {
    case 0:
        self->_flushDelay = kFlushDelayMs;
        if (sameUser) {
            Json values = reply.is_object() ? reply : Json::object();
            const Json& current = self->state().values;
            for (auto it = self->_pending.begin(); it != self->_pending.end(); ++it) {
                const auto local = current.find(it.key());
                if (local != current.end())
                    values[it.key()] = *local;
                else
                    values.erase(it.key());
            }
            self->setState(self->state().copyWith(std::move(values), std::nullopt, true));
            self->writeMirror();
        }
        break;
    case 1:
        if (sameUser) {
            std::set<QString> refused = self->state().refusedKeys;
            for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
                refused.insert(syncedPrefsKeyText(it.key()));
            self->setState(self->state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::move(refused)));
        }
        break;
    default:
        if (sameUser) {
            for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
                if (!self->_pending.contains(it.key()))
                    self->_pending[it.key()] = it.value();
            }
            self->_flushDelay = backOff(self->_flushDelay);
            if (!self->_quitting) {
                self->restartFlushTimer(self->_flushDelay);
                retryScheduled = true;
            }
        }
        break;
    }
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
        self->_inFlight.erase(syncedPrefsKeyText(it.key()));
    self->_flushing = false;
    self->_lastFlightFailed = outcome == 2;
    if (self->_quitting) {
        if (self->_onFlightDone)
            self->_onFlightDone();
        co_return;
    }
    if (!self->isDisposed() && !retryScheduled && !self->_pending.empty())
        self->restartFlushTimer(0);
}

void SyncedPreferencesNotifier::applyRemote(const Json& changes)
{
    if (!changes.is_object() || !_userId || isDisposed())
        return;
    Json values = state().values;
    std::set<QString> refused = state().refusedKeys;
    bool changed = false;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString key = syncedPrefsKeyText(it.key());
        if (_pending.contains(it.key()) || _inFlight.count(key))
            continue;
        // Newer than any read under way, even when it changes nothing shown yet.
        _remoteAt[it.key()] = ++_remoteSeq;
        const auto current = values.find(it.key());
        if (syncedPrefsSameValue(current == values.end() ? nullptr : &*current, it.value()))
            continue;
        if (it.value().is_null())
            values.erase(it.key());
        else
            values[it.key()] = it.value();
        _edited.erase(key);
        refused.erase(key);
        changed = true;
    }
    if (!changed)
        return;
    setState(state().copyWith(std::move(values), std::nullopt, std::nullopt, std::move(refused)));
    writeMirror();
}

QCoro::Task<void> SyncedPreferencesNotifier::catchUp()
{
    if (!_userId || !state().synced)
        co_return;
    QPointer<SyncedPreferencesNotifier> self(this);
    const QString userId = *_userId;
    UserPreferencesService* api = &service();
    const quint64 remoteSince = _remoteSeq;
    Json server;
    try {
        server = co_await api->fetch();
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || self->isDisposed() || self->_userId != userId)
        co_return;
    Json values = server.is_object() ? server : Json::object();
    self->keepNewerRemote(values, remoteSince);
    const Json& current = self->state().values;
    std::vector<std::string> protectedKeys;
    for (auto it = self->_pending.begin(); it != self->_pending.end(); ++it)
        protectedKeys.push_back(it.key());
    for (const QString& key : self->_inFlight)
        protectedKeys.push_back(syncedPrefsStdKey(key));
    for (const std::string& key : protectedKeys) {
        const auto local = current.find(key);
        if (local != current.end())
            values[key] = *local;
        else
            values.erase(key);
    }
    self->setState(self->state().copyWith(std::move(values)));
    self->writeMirror();
}

bool SyncedPreferencesNotifier::flushBeforeQuit(int maxWaitMs)
{
    if (!_userId || isDisposed())
        return true;
    if (_pending.empty() && !_flushing)
        return true;
    _flushTimer.cancel();
    _quitting = true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    _onFlightDone = [this, &loop] {
        // A failed flight puts its keys back; there is no time to back off.
        if (_pending.empty() || _lastFlightFailed)
            loop.quit();
        else
            startFlight();
    };
    if (!_flushing)
        startFlight();
    if (_flushing) {
        deadline.start(maxWaitMs);
        loop.exec();
    }
    _onFlightDone = nullptr;
    _quitting = false;
    return _pending.empty() && !_flushing;
}

void bindSyncedPreferencesToSignIn(SyncedPreferencesNotifier& store, HostedAuthClient& client)
{
    auto previous = std::make_shared<QString>();
    QPointer<SyncedPreferencesNotifier> target(&store);
    auto apply = [target, previous](const std::optional<AuthSession>& session) {
        if (!target || target->isDisposed())
            return;
        const QString userId = session && session->user ? session->user->id : QString();
        if (userId.isEmpty()) {
            target->reset();
            return;
        }
        if (!previous->isEmpty() && *previous != userId)
            SyncedPreferencesNotifier::clearMirrorFor(*previous, &target->mirrorStore());
        *previous = userId;
        target->load(userId);
    };
    QObject::connect(&client, &HostedAuthClient::authStateChanged, &store,
                     [apply](const AuthState& state) { apply(state.session); });
    apply(client.currentSession());
}

namespace {

bool syncedPreferencesTrackingOn(const Json& values)
{
    if (!values.is_object())
        return false;
    const auto settings = values.find("time-tracker.settings");
    if (settings == values.end() || !settings->is_object())
        return false;
    const auto track = settings->find("track");
    return track != settings->end() && track->is_boolean() && track->get<bool>();
}

} // namespace

void bindWorkspacePreference(WorkspacePreferenceStore& workspace, SyncedPreferencesNotifier& store)
{
    const auto feed = [target = QPointer<WorkspacePreferenceStore>(&workspace)](const SyncedPreferences& synced) {
        if (!target)
            return;
        WorkspacePreferenceState read;
        read.userId = synced.userId;
        read.synced = synced.synced;
        const std::string key = WorkspacePreferenceStore::kKey;
        const auto it = synced.values.is_object() ? synced.values.find(key) : synced.values.end();
        read.hasActiveWorkspace = it != synced.values.end();
        if (read.hasActiveWorkspace && it->is_string() && !it->get<std::string>().empty())
            read.activeWorkspace = QString::fromStdString(it->get<std::string>());
        read.trackingOn = syncedPreferencesTrackingOn(synced.values);
        target->load(std::move(read));
    };
    listen(store, &workspace, feed, true);
    workspace.setWriteBack([source = QPointer<SyncedPreferencesNotifier>(&store)](const QString& mode) {
        if (source && !source->isDisposed())
            source->write(activeWorkspacePreference(), Json(mode.toStdString()));
    });
}

} // namespace tolvik
