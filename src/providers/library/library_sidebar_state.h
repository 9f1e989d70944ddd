#pragma once

#include "models/documents/document.h"
#include "models/library/library_records.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QTimer>

#include <functional>
#include <optional>

namespace tolvik {

class Scheduler;
class StateContainer;
struct SyncedPreferences;

// What the library sidebar's search shows: the trimmed query (not empty: the results replace the
// tree), the last answer, and whether a search runs or the last one failed.
struct LibrarySearchState
{
    QString query;
    QList<Document> results;
    bool searching = false;
    bool failed = false;
};

// The sidebar's document search: each change of the text waits 300 ms of quiet before it asks;
// a newer text or a clearing drops every answer still on its way (by a generation); the earlier
// results stay while a search runs, and a failure keeps them.
class LibrarySidebarSearch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDebounceMs = 300;
    using Search = std::function<QCoro::Task<QList<Document>>(QString query)>;

    // Without a scheduler the wait runs on the event loop's own timer.
    LibrarySidebarSearch(Scheduler* scheduler, Search search, QObject* parent = nullptr);
    ~LibrarySidebarSearch() override;

    void setText(const QString& text);
    const LibrarySearchState& state() const { return _state; }
    int generation() const { return _generation; }

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] QCoro::Task<void> run(QString query, int generation);

    Scheduler* _scheduler;
    Search _search;
    LibrarySearchState _state;
    TimerHandle _timer;
    QTimer* _loopTimer = nullptr;
    int _generation = 0;
    AliveToken _alive;
};

// Whether the lens is to be written to "library.lens": only into the signed-in user's own synced
// preferences, and only when it differs from what they hold.
bool libraryLensNeedsStoring(LibraryLens lens, const SyncedPreferences& preferences,
                             const std::optional<QString>& signedInUserId);
// The stored lens when it differs from the shown one.
std::optional<LibraryLens> libraryLensToAdopt(const SyncedPreferences& preferences, LibraryLens shown);

// Keeps the window's library lens and the synced "library.lens" in step for as long as `owner`
// lives: a lens chosen here is written once, a lens stored elsewhere (another device) is adopted
// and not written back. The stored lens is adopted first on the next turn.
void followLibraryLens(StateContainer& state, QObject* owner);

} // namespace tolvik
