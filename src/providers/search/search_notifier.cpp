#include "providers/search/search_notifier.h"

#include "providers/features/workspace_source.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "services/analytics/analytics.h"
#include "services/search/search_service.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <algorithm>

namespace tolvik {

SearchState SearchState::copyWith(const SearchStateChange& change) const
{
    SearchState next = *this;
    if (change.isLoading)
        next.isLoading = *change.isLoading;
    if (change.query)
        next.query = *change.query;
    if (change.results)
        next.results = *change.results;
    if (change.selectedIndex)
        next.selectedIndex = *change.selectedIndex;
    if (change.clearError)
        next.error.reset();
    else if (change.error)
        next.error = change.error;
    next.searchType = SearchType::all;
    return next;
}

std::optional<SearchResult> SearchState::selectedResult() const
{
    if (selectedIndex >= 0 && selectedIndex < results.size())
        return results.at(selectedIndex);
    return std::nullopt;
}

bool SearchState::operator==(const SearchState& other) const
{
    return isLoading == other.isLoading && query == other.query && selectedIndex == other.selectedIndex &&
           error == other.error && searchType == other.searchType &&
           std::equal(results.begin(), results.end(), other.results.begin(), other.results.end(),
                      [](const SearchResult& a, const SearchResult& b) { return a.sameAs(b); });
}

SearchServiceHolder::SearchServiceHolder(std::shared_ptr<SearchService> service)
    : StateNotifier(service), _service(std::move(service))
{
}

SearchServiceHolder::~SearchServiceHolder()
{
    _service->close();
}

void SearchServiceHolder::onDispose()
{
    _service->close();
}

SearchNotifier::SearchNotifier(StateContainer& container) : StateNotifier(SearchState{}), _container(&container) {}

SearchService& SearchNotifier::service()
{
    // Read at each use: the client is the current account's, never one kept from the last account.
    return _container->read(searchServiceProvider).service();
}

QCoro::Task<void> SearchNotifier::search(QString query)
{
    if (query.trimmed().isEmpty()) {
        ++_requestNumber;
        service().cancel();
        setState(state().copyWith(
            {.isLoading = false, .query = query, .results = QList<SearchResult>(), .selectedIndex = -1, .clearError = true}));
        co_return;
    }
    const int number = ++_requestNumber;
    setState(state().copyWith({.isLoading = true, .query = query, .clearError = true}));
    // The active workspace as the teams feed the window's workspace source.
    const std::optional<QString> workspaceId = _container->read(workspaceSourceProvider).state().activeWorkspaceId;
    QPointer<SearchNotifier> self(this);
    QList<SearchResult> hits;
    bool failed = false;
    try {
        SearchService::Options options;
        hits = co_await service().search(query, workspaceId, std::move(options));
    } catch (...) {
        failed = true;
    }
    if (!self || self->isDisposed() || self->_requestNumber != number)
        co_return;
    if (failed) {
        setState(state().copyWith({.isLoading = false, .error = unavailableMessage()}));
        co_return;
    }
    const int count = int(hits.size());
    setState(state().copyWith({.isLoading = false, .results = hits, .selectedIndex = count > 0 ? 0 : -1}));
    Analytics::instance().capture(QStringLiteral("search_performed"),
                                  Json{{"result_count", count}, {"search_type", "all"}});
}

void SearchNotifier::selectIndex(int index)
{
    if (index < 0 || index >= state().results.size())
        return;
    setState(state().copyWith({.selectedIndex = index}));
}

void SearchNotifier::selectNext()
{
    const int count = int(state().results.size());
    if (count == 0)
        return;
    setState(state().copyWith({.selectedIndex = (state().selectedIndex + 1) % count}));
}

void SearchNotifier::selectPrevious()
{
    const int count = int(state().results.size());
    if (count == 0)
        return;
    const int current = state().selectedIndex;
    setState(state().copyWith({.selectedIndex = current <= 0 ? count - 1 : current - 1}));
}

void SearchNotifier::hideSearch()
{
    ++_requestNumber;
    service().cancel();
    setState(SearchState{});
}

void SearchNotifier::showForPreview(SearchState state)
{
    ++_requestNumber;
    setState(std::move(state));
}

const Provider<SearchServiceHolder> searchServiceProvider{
    "searchServiceProvider",
    [](StateContainer& container) {
        // The window's account's token: the holder is made again for the next account.
        return std::make_unique<SearchServiceHolder>(std::make_shared<SearchService>(nullptr, sessionTokensOf(container)));
    }};

const Provider<SearchNotifier> searchProvider{
    "searchProvider", [](StateContainer& container) {
        // Made again with the next account's client, so its results never show to the next account.
        container.read(searchServiceProvider);
        return std::make_unique<SearchNotifier>(container);
    }};

} // namespace tolvik
