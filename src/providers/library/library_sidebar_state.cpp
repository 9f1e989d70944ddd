#include "providers/library/library_sidebar_state.h"

#include "core/features/preference_parsers.h"
#include "providers/session/account_session_provider.h"
#include "providers/library/library_filters_provider.h"
#include "providers/preferences/synced_preferences.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QLoggingCategory>
#include <QTimer>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcLibrarySidebar, "tolvik.library.sidebar")

} // namespace

LibrarySidebarSearch::LibrarySidebarSearch(Scheduler* scheduler, Search search, QObject* parent)
    : QObject(parent), _scheduler(scheduler), _search(std::move(search))
{
    if (!_scheduler) {
        _loopTimer = new QTimer(this);
        _loopTimer->setSingleShot(true);
        _loopTimer->setInterval(kDebounceMs);
    }
}

LibrarySidebarSearch::~LibrarySidebarSearch()
{
    _timer.cancel();
}

void LibrarySidebarSearch::setText(const QString& text)
{
    _timer.cancel();
    if (_loopTimer) {
        _loopTimer->stop();
        _loopTimer->disconnect(this);
    }
    const QString query = text.trimmed();
    if (query.isEmpty()) {
        // An answer still on its way must not bring results back.
        ++_generation;
        _state = LibrarySearchState{};
        Q_EMIT changed();
        return;
    }
    _state.query = query;
    _state.searching = true;
    Q_EMIT changed();
    const auto start = [this, query] {
        const int generation = ++_generation;
        spawn(run(query, generation), "library: search documents");
    };
    if (_scheduler) {
        _timer = _scheduler->singleShot(kDebounceMs, start);
    } else {
        connect(_loopTimer, &QTimer::timeout, this, start);
        _loopTimer->start();
    }
}

QCoro::Task<void> LibrarySidebarSearch::run(QString query, int generation)
{
    const AliveGuard alive = _alive.guard();
    std::optional<QList<Document>> answer;
    try {
        QCoro::Task<QList<Document>> asking = _search(query);
        answer = co_await std::move(asking);
    } catch (const std::exception& error) {
        qCDebug(lcLibrarySidebar) << "library search failed:" << error.what();
    }
    if (!alive || generation != _generation)
        co_return;
    _state.searching = false;
    _state.failed = !answer;
    if (answer)
        _state.results = std::move(*answer);
    Q_EMIT changed();
}

bool libraryLensNeedsStoring(LibraryLens lens, const SyncedPreferences& preferences,
                             const std::optional<QString>& signedInUserId)
{
    if (!signedInUserId || preferences.userId != signedInUserId)
        return false;
    const QString stored = synced_prefs::libraryLens().read(preferences.values);
    return libraryLensParse(stored) != lens;
}

std::optional<LibraryLens> libraryLensToAdopt(const SyncedPreferences& preferences, LibraryLens shown)
{
    const LibraryLens stored = libraryLensParse(synced_prefs::libraryLens().read(preferences.values));
    if (stored == shown)
        return std::nullopt;
    return stored;
}

void followLibraryLens(StateContainer& state, QObject* owner)
{
    QPointer<StateContainer> container(&state);
    ValueNotifier<LibraryFilters>& filters = state.read(libraryFiltersProvider);
    SyncedPreferencesNotifier& synced = state.read(syncedPreferencesProvider);
    const auto adopt = [container] {
        if (!container)
            return;
        ValueNotifier<LibraryFilters>& shown = container->read(libraryFiltersProvider);
        const SyncedPreferences& stored = container->read(syncedPreferencesProvider).state();
        if (const std::optional<LibraryLens> lens = libraryLensToAdopt(stored, shown.state().lens))
            shown.setState(shown.state().copyWith({.lens = *lens}));
    };
    // The stored value is read as a whole; only a change of "library.lens" itself adopts.
    listen(select(synced, [](const SyncedPreferences& s) { return synced_prefs::libraryLens().read(s.values); }), owner,
           [adopt](const QString&) { adopt(); });
    listen(select(filters, [](const LibraryFilters& f) { return f.lens; }), owner, [container](LibraryLens lens) {
        if (!container)
            return;
        SyncedPreferencesNotifier& store = container->read(syncedPreferencesProvider);
        // The window's account: during a switch the store may still hold the other user's values.
        AccountSession* session = sessionOf(*container);
        const std::optional<QString> userId = session ? std::optional<QString>(session->userId()) : std::nullopt;
        if (libraryLensNeedsStoring(lens, store.state(), userId))
            store.write(synced_prefs::libraryLens(), Json(libraryLensName(lens).toStdString()));
    });
    QPointer<QObject> alive(owner);
    QTimer::singleShot(0, owner, [alive, adopt] {
        if (alive)
            adopt();
    });
}

} // namespace tolvik
