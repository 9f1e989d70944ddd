#pragma once

#include "models/search/search_result.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class SearchService;
class StateContainer;

// The kinds of global search; the overlay always searches everything.
enum class SearchType { all };

// What changes in a SearchState; absent fields stay. clearError wins over error.
struct SearchStateChange
{
    std::optional<bool> isLoading;
    std::optional<QString> query;
    std::optional<QList<SearchResult>> results;
    std::optional<int> selectedIndex;
    std::optional<QString> error;
    bool clearError = false;
};

// The shared state of the global search overlay.
struct SearchState
{
    bool isLoading = false;
    QString query; // as typed
    // Kept while a newer search runs and after a failed one.
    QList<SearchResult> results;
    int selectedIndex = -1;
    std::optional<QString> error;
    SearchType searchType = SearchType::all;

    SearchState copyWith(const SearchStateChange& change) const;
    // The hit at selectedIndex, if in range.
    std::optional<SearchResult> selectedResult() const;
    bool operator==(const SearchState& other) const;
};

// One search service for the window's global search; closed with the holder.
class SearchServiceHolder final : public StateNotifier<std::shared_ptr<SearchService>>
{
public:
    explicit SearchServiceHolder(std::shared_ptr<SearchService> service);
    ~SearchServiceHolder() override;
    SearchService& service() const { return *_service; }

protected:
    void onDispose() override;

private:
    std::shared_ptr<SearchService> _service;
};

// Runs the global searches and moves the selection. Searches are numbered:
// only the newest may publish, so an overtaken or abandoned one changes nothing.
class SearchNotifier final : public StateNotifier<SearchState>
{
public:
    static QString unavailableMessage() { return QStringLiteral("Search is unavailable. Try again in a moment."); }

    explicit SearchNotifier(StateContainer& container);

    // Completes when the state for this query is final or overtaken; never fails.
    [[nodiscard]] QCoro::Task<void> search(QString query);
    void selectIndex(int index);
    void selectNext();
    void selectPrevious();
    // Abandons a running search and goes back to the initial state.
    void hideSearch();
    // Fixture screens show a state without a backend.
    void showForPreview(SearchState state);

private:
    SearchService& service();

    StateContainer* _container;
    int _requestNumber = 0;
};

extern const Provider<SearchServiceHolder> searchServiceProvider;
// Not disposed automatically: the state lives with the window until hideSearch.
extern const Provider<SearchNotifier> searchProvider;

} // namespace tolvik
