#pragma once

#include "providers/preferences/synced_preferences.h"
#include "providers/state/listen.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "core/preferences/synced_preference.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace tolvik {

class HostedAuthClient;
class Preferences;
class SessionHost;
class UserPreferencesService;

// The one store of the user's synced preferences in a window: shows the
// device mirror at once, reconciles it with the server (local edits win),
// sends edits in debounced PATCHes with back-off, records refused keys,
// applies other devices' changes and catches up after every reconnect.
class SyncedPreferencesNotifier final : public StateNotifier<SyncedPreferences>
{
public:
    // Subscribes to the user's "preferences.changed" inbox events (the handler
    // gets the event data); returns the unsubscriber.
    using InboxListen = std::function<std::function<void()>(const QString& userId, std::function<void(const Json&)>)>;

    struct Options
    {
        UserPreferencesService* service = nullptr; // nullptr: one of its own, over `tokens`
        std::function<std::optional<QString>()> tokens; // the followed account's; none: nobody's
        Preferences* mirror = nullptr;             // nullptr: Preferences::instance()
        InboxListen listenInbox;                   // empty: no other device's changes arrive
        GatewayConnectHook onReconnect;            // empty: no catch-up after reconnects
        // Flush pending keys when the application quits (bounded by kQuitFlushWaitMs).
        bool flushOnQuit = true;
    };

    static constexpr qint64 kFlushDelayMs = 600;
    static constexpr qint64 kMaxBackOffMs = 30000;
    static constexpr int kQuitFlushWaitMs = 2000;

    SyncedPreferencesNotifier();
    explicit SyncedPreferencesNotifier(Options options);

    // The `preferences` stream of whichever account the host holds now, for the user asked for,
    // followed across sign-ins (the store lives as long as the window).
    static InboxListen followedAccountInbox(SessionHost& host);
    ~SyncedPreferencesNotifier() override;

    // Twice the delay, within 100 ms..30 s.
    static qint64 backOff(qint64 delayMs);
    static QString mirrorKey(const QString& userId);
    // Removes a user's device mirror (another account signed in here).
    static void clearMirrorFor(const QString& userId, Preferences* mirror = nullptr);

    // Loads a user (nothing when already loaded); reset() forgets the user.
    void load(const QString& userId);
    void reset();
    const std::optional<QString>& loadedUserId() const { return _userId; }
    // Where this store keeps its device mirror.
    Preferences& mirrorStore() const { return mirror(); }

    template<typename T>
    T read(const SyncedPreference<T>& preference) const
    {
        return preference.read(state().values);
    }
    bool isRefused(const QString& key) const { return state().refusedKeys.count(key) > 0; }

    // The one write: the key's new JSON value; null deletes it.
    void set(const QString& key, Json value);
    template<typename T>
    void write(const SyncedPreference<T>& preference, const Json& value)
    {
        set(preference.key(), value);
    }

    // Changes that came from another device: {key: value or null}.
    void applyRemote(const Json& changes);

    // Hands the server's value of a key to `adopter` once per loaded user;
    // not when the key was edited here or is absent.
    template<typename T>
    void adoptOnce(const SyncedPreference<T>& preference, const std::function<void(const T&)>& adopter)
    {
        const QString& key = preference.key();
        if (_adopted.count(key) || _edited.count(key) || !hasValue(key))
            return;
        _adopted.insert(key);
        const std::optional<T> parsed = preference.parse(rawValue(key));
        if (parsed)
            adopter(*parsed);
    }

    // Sends pending keys now and waits for the answer, at most `maxWaitMs` of
    // wall time, so edits made just before quitting reach the server. Gives
    // whether nothing is left unsent.
    bool flushBeforeQuit(int maxWaitMs = kQuitFlushWaitMs);

    // For tests: whether a PATCH is on the wire, and what waits to be sent.
    bool isFlushing() const { return _flushing; }
    const Json& pendingChanges() const { return _pending; }

protected:
    void onDispose() override;

private:
    UserPreferencesService& service() const;
    Preferences& mirror() const;
    bool hasValue(const QString& key) const;
    Json rawValue(const QString& key) const;
    void writeMirror();
    Json reconcile(const Json& server, quint64 remoteSince);
    // Keeps the current value of keys another device changed after `since`: a read that was
    // under way then may answer what the server held before.
    void keepNewerRemote(Json& values, quint64 since) const;
    void restartFlushTimer(qint64 delayMs);
    void flush();
    void startFlight();
    void subscribeInbox(const QString& userId);
    void releaseInbox();
    [[nodiscard]] QCoro::Task<void> readServer(QString userId);
    [[nodiscard]] QCoro::Task<void> runFlush(QString userId, Json snapshot);
    [[nodiscard]] QCoro::Task<void> catchUp();

    Options _options;
    std::unique_ptr<UserPreferencesService> _ownService;
    std::optional<QString> _userId;
    std::set<QString> _edited;
    std::set<QString> _adopted;
    quint64 _remoteSeq = 0;
    std::map<std::string, quint64> _remoteAt; // key -> the remote change that last set it
    Json _pending = Json::object();
    std::set<QString> _inFlight;
    bool _flushing = false;
    bool _quitting = false;
    bool _lastFlightFailed = false;
    std::function<void()> _onFlightDone;
    TimerHandle _flushTimer;
    TimerHandle _readRetryTimer;
    qint64 _flushDelay = kFlushDelayMs;
    qint64 _readDelay = kFlushDelayMs;
    std::function<void(Json)> _remoteSink;
    std::function<void()> _releaseInbox;
    std::unique_ptr<GatewayCatchUp<Json>> _live;
};

// The window's store, kept for the container's life; bound to the process's
// hosted sign-in when there is one.
extern const Provider<SyncedPreferencesNotifier> syncedPreferencesProvider;

// One preference of the store, for listen(): its readers hear only of changes
// of that value.
template<typename T>
auto selectPreference(SyncedPreferencesNotifier& store, SyncedPreference<T> preference)
{
    return select(store, [preference = std::move(preference)](const SyncedPreferences& state) {
        return preference.read(state.values);
    });
}

// Whether the server refused the preference's last write.
template<typename T>
auto selectPreferenceRefused(SyncedPreferencesNotifier& store, const SyncedPreference<T>& preference)
{
    return select(store, [key = preference.key()](const SyncedPreferences& state) { return state.refusedKeys.count(key) > 0; });
}

// Follows the sign-in: loads the session's user, resets on sign-out, and
// clears the previous user's mirror when another account signs in.
void bindSyncedPreferencesToSignIn(SyncedPreferencesNotifier& store, HostedAuthClient& client);

class WorkspacePreferenceStore;
// Feeds the active workspace's preference from the store as it loads and changes, and sends the
// user's choice back through it, so it reaches the server and the next sign-in on any device.
void bindWorkspacePreference(WorkspacePreferenceStore& workspace, SyncedPreferencesNotifier& store);

} // namespace tolvik
