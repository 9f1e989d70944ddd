#pragma once

#include "services/search/people_search_cache.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// What a people field shows: the results (fresh, remembered or kept from
// before), whether a search for the current query is waiting or running, and
// whether the last one failed.
template <typename T>
struct PeopleSearchState
{
    QList<T> results;
    bool loading = false;
    bool failed = false;
};

// The signal half of PeopleSearchController (a template cannot be a Q_OBJECT).
class PeopleSearchControllerBase : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kDebounceMs = 300;
    static constexpr qsizetype kMinQueryLength = 2;

    explicit PeopleSearchControllerBase(QObject* parent = nullptr) : QObject(parent) {}

    // The text of a search key: the JSON array [scope, trimmed query].
    static QString searchKey(const std::optional<QString>& scope, const QString& trimmedQuery);

Q_SIGNALS:
    // A new state was published (every publication, equal or not).
    void stateChanged();
};

// A debounced, generation-guarded people search over any result type. Each new
// key ([scope, trimmed query]) waits 300 ms after the last change and makes
// every earlier run stale; only the current generation publishes. Results the
// process remembers for the key show at once, durable ones as soon as the
// preferences store has been read (unless the fresh answer came first).
template <typename T>
class PeopleSearchController : public PeopleSearchControllerBase
{
public:
    using State = PeopleSearchState<T>;
    using SearchFunction = std::function<QCoro::Task<QList<T>>(QString)>;
    using Codec = PeopleSearchCodec<T>;

    explicit PeopleSearchController(std::optional<Codec> codec = std::nullopt, QObject* parent = nullptr)
        : PeopleSearchControllerBase(parent), _codec(std::move(codec))
    {
    }
    ~PeopleSearchController() override { dispose(); }

    const State& state() const { return _state; }
    const std::optional<Codec>& codec() const { return _codec; }
    bool isDisposed() const { return _disposed; }
    // The trimmed query and scope of the last search asked for.
    const QString& query() const { return _query; }
    const std::optional<QString>& scope() const { return _scope; }

    void search(const QString& query, SearchFunction searchFunction, std::optional<QString> scope)
    {
        if (_disposed)
            return;
        _searchFunction = std::move(searchFunction);
        const QString trimmed = query.trimmed();
        const QString key = searchKey(scope, trimmed);
        if (_lastKey && *_lastKey == key)
            return;
        _lastKey = key;
        _query = trimmed;
        _scope = std::move(scope);
        _attempt = 0;
        start(false);
    }

    // Runs the last search again at once, keeping what is shown while it runs.
    void retry()
    {
        if (_disposed || !_lastKey)
            return;
        ++_attempt;
        start(true);
    }

    // Cancels the pending timer and drops every answer still on its way;
    // nothing is published afterwards.
    void dispose()
    {
        if (_disposed)
            return;
        _disposed = true;
        _timer.cancel();
        _loadTimer.cancel();
        ++_generation;
        disconnect(this, &PeopleSearchControllerBase::stateChanged, nullptr, nullptr);
    }

private:
    void publish(QList<T> results, bool loading, bool failed)
    {
        if (_disposed)
            return;
        _state = State{std::move(results), loading, failed};
        Q_EMIT stateChanged();
    }

    void start(bool keepResults)
    {
        _timer.cancel();
        _loadTimer.cancel();
        const int generation = ++_generation;
        if (_query.size() < kMinQueryLength || !_scope || !_searchFunction) {
            publish({}, false, false);
            return;
        }
        const QString scope = *_scope;
        const QString query = _query;
        std::optional<QList<T>> shown = PeopleSearchCache::held<T>(scope, query);
        if (!shown)
            shown = keepResults ? _state.results : QList<T>();
        publish(std::move(*shown), true, false);

        _landed = false;
        QPointer<PeopleSearchControllerBase> self(this);
        // The durable copy is read on the next turn, as a store that answers later would.
        _loadTimer = Scheduler::instance().singleShot(0, [this, self, generation, scope, query] {
            if (!self || generation != _generation || _landed)
                return;
            const PeopleSearchQueries<T> loaded = PeopleSearchCache::load<T>(scope, _codec);
            const qsizetype at = people_search_detail::queryIndex(loaded, query);
            if (at >= 0)
                publish(loaded[at].second, true, false);
        });

        SearchFunction searchFunction = _searchFunction;
        if (_attempt <= 0) {
            _timer = Scheduler::instance().singleShot(kDebounceMs, [this, self, generation, searchFunction, scope, query] {
                if (self)
                    spawn(run(generation, searchFunction, scope, query), "people-search.run");
            });
        } else {
            spawn(run(generation, searchFunction, scope, query), "people-search.run");
        }
    }

    QCoro::Task<void> run(int generation, SearchFunction searchFunction, QString scope, QString query)
    {
        QPointer<PeopleSearchControllerBase> self(this);
        QList<T> results;
        bool failed = false;
        try {
            results = co_await searchFunction(query);
        } catch (...) {
            failed = true;
        }
        if (!self || generation != _generation)
            co_return;
        if (failed) {
            publish(_state.results, false, true);
            co_return;
        }
        _landed = true;
        publish(results, false, false);
        // A listener may have started another search meanwhile.
        if (self && generation == _generation)
            PeopleSearchCache::save<T>(scope, _codec, query, results);
    }

    std::optional<Codec> _codec;
    State _state;
    std::optional<QString> _lastKey;
    QString _query;
    std::optional<QString> _scope;
    SearchFunction _searchFunction;
    int _attempt = 0;
    int _generation = 0;
    bool _landed = false;
    bool _disposed = false;
    TimerHandle _timer;
    TimerHandle _loadTimer;
};

} // namespace tolvik
