#include "providers/search/mention_search.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/search/search_service.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

MentionSearch::MentionSearch(HttpTransport* transport, QObject* parent, TokenSource token)
    : QObject(parent), _service(std::make_unique<SearchService>(transport, std::move(token)))
{
}

std::unique_ptr<MentionSearch> MentionSearch::forWindow(StateContainer& state)
{
    ProcessContext* process = state.process();
    HttpTransport* transport = process ? &process->transport : nullptr;
    return std::make_unique<MentionSearch>(transport, nullptr, windowTokensAtCall(state));
}

MentionSearch::~MentionSearch()
{
    dispose();
}

void MentionSearch::publish(MentionSearchState state)
{
    _state = std::move(state);
    if (!_disposed)
        Q_EMIT stateChanged(_state);
}

void MentionSearch::update(const QString& query, const std::optional<QString>& roomId,
                           const std::optional<QString>& workspaceId)
{
    if (_disposed)
        return;
    _debounce.cancel();
    const int number = ++_requestNumber;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        _service->cancel();
        publish(MentionSearchState{});
        return;
    }
    publish(MentionSearchState{trimmed, _state.results});
    QPointer<MentionSearch> self(this);
    _debounce = Scheduler::instance().singleShot(kDebounceMs, [self, number, trimmed, roomId, workspaceId] {
        if (self)
            self->run(number, trimmed, roomId, workspaceId);
    });
}

void MentionSearch::run(int number, QString query, std::optional<QString> roomId, std::optional<QString> workspaceId)
{
    if (_disposed || number != _requestNumber)
        return;
    SearchService::Options options;
    options.limit = kLimit;
    options.surface = QStringLiteral("mention");
    options.roomId = std::move(roomId);
    auto follow = [](QPointer<MentionSearch> self, QCoro::Task<QList<SearchResult>> search, int number,
                     QString query) -> QCoro::Task<void> {
        QList<SearchResult> hits;
        try {
            hits = co_await std::move(search);
        } catch (...) {
            // Aborted or failed: the earlier hits stay as they are.
            logCaughtFailure(logCategory("search"), "searching mentions", QtDebugMsg);
            co_return;
        }
        if (!self || self->_disposed || self->_requestNumber != number)
            co_return;
        self->publish(MentionSearchState{query, hits});
    };
    spawn(follow(QPointer<MentionSearch>(this), _service->search(query, std::move(workspaceId), std::move(options)),
                 number, query),
          "mention search");
}

QCoro::Task<QList<SearchResult>> MentionSearch::fetch(const QString& query, const std::optional<QString>& workspaceId)
{
    _debounce.cancel();
    ++_requestNumber;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty() || _disposed)
        co_return QList<SearchResult>();
    SearchService::Options options;
    options.limit = kLimit;
    options.surface = QStringLiteral("mention");
    co_return co_await _service->search(trimmed, workspaceId, std::move(options));
}

void MentionSearch::clear()
{
    if (_disposed)
        return;
    _debounce.cancel();
    ++_requestNumber;
    _service->cancel();
    publish(MentionSearchState{});
}

void MentionSearch::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    _debounce.cancel();
    ++_requestNumber;
    _service->close();
}

} // namespace tolvik
