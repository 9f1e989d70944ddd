#pragma once

#include "models/search/search_result.h"
#include "services/backend/backend_api_exception.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {

class HttpTransport;

// A search that did not answer: the text is the user-facing one.
class SearchError : public BackendApiException
{
public:
    enum class Kind { notSignedIn, refused, timedOut };
    SearchError(Kind kind, const QString& message, std::optional<int> status = std::nullopt);
    Kind kind() const { return _searchKind; }

private:
    Kind _searchKind;
};

// The global search endpoint "/api/v1/search" for one owner. A new search,
// cancel() or close() aborts the owner's search in flight, which then fails
// with the transport's cancelled error (isAborted); an answer overtaken by a
// later search is never returned. The bearer token goes in as it is: no
// refresh, no retry.
class SearchService
{
public:
    using Options = SearchOptions;

    static constexpr qint64 kRequestTimeoutMs = 10000;

    // Where each search's bearer token comes from, read as it starts.
    using TokenSource = std::function<std::optional<QString>()>;

    // `transport` null: HttpTransport::instance(); `token` none: nobody's (every search fails as
    // not signed in and sends nothing).
    explicit SearchService(HttpTransport* transport = nullptr, TokenSource token = {});
    ~SearchService();
    SearchService(const SearchService&) = delete;
    SearchService& operator=(const SearchService&) = delete;

    // A blank query gives an empty list and sends nothing. Fails with
    // SearchError "Not signed in.", "Search failed (<status>)" or "Search timed
    // out" (each request has its own 10 s), the aborted error, a format error
    // for a malformed answer, or any transport error. POST with a JSON body;
    // after the first 405 of the process every search sends GET.
    [[nodiscard]] QCoro::Task<QList<SearchResult>> search(const QString& query,
                                                          std::optional<QString> workspaceId = std::nullopt,
                                                          Options options = {});
    void cancel();
    // cancel(); the instance is not used again (later searches fail as aborted).
    void close();

    // The error of a search that a later search, cancel() or close() overtook.
    static bool isAborted(const std::exception_ptr& error);
    // Once a POST was answered 405, every search of the process uses GET.
    static bool postRefused();
    static void resetPostRefusedForTesting();

    // The generation and abort trigger, shared with the requests in flight.
    struct Flight;

private:
    std::shared_ptr<Flight> _flight;
    HttpTransport* _transport;
    TokenSource _token;
};

} // namespace tolvik
