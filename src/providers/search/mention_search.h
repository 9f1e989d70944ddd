#pragma once

#include "models/search/search_result.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class HttpTransport;
class SearchService;
class StateContainer;

struct MentionSearchState
{
    // The trimmed text of the latest non-empty update; empty after clear.
    QString query;
    // The hits of the latest answered search; none until then and after clear.
    std::optional<QList<SearchResult>> results;
};

// What a mention picker asks the global search for while the user types after
// an at sign: debounced 150 ms, surface "mention", at most 16 hits, the room
// when there is one. Only the latest update's answer is published; failures
// leave the earlier hits. After dispose nothing is sent or told.
class MentionSearch : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kDebounceMs = 150;
    static constexpr int kLimit = 16;

    using TokenSource = std::function<std::optional<QString>()>;

    // `transport` null: HttpTransport::instance(); `token` none: the process's sign-in token.
    explicit MentionSearch(HttpTransport* transport = nullptr, QObject* parent = nullptr, TokenSource token = {});
    // One that searches as whoever is signed in on the window at each search, and as nobody
    // (nothing is sent) signed out or once the window is gone.
    static std::unique_ptr<MentionSearch> forWindow(StateContainer& state);
    ~MentionSearch() override;

    void update(const QString& query, const std::optional<QString>& roomId = std::nullopt,
                const std::optional<QString>& workspaceId = std::nullopt);
    // The hits for the trimmed query, straight to the caller (no room, state
    // untouched); a pending debounced search is dropped. Fails as the search does.
    [[nodiscard]] QCoro::Task<QList<SearchResult>> fetch(const QString& query,
                                                         const std::optional<QString>& workspaceId = std::nullopt);
    void clear();
    void dispose();

    const MentionSearchState& state() const { return _state; }
    bool isDisposed() const { return _disposed; }

Q_SIGNALS:
    void stateChanged(const MentionSearchState& state);

private:
    void publish(MentionSearchState state);
    void run(int number, QString query, std::optional<QString> roomId, std::optional<QString> workspaceId);

    std::unique_ptr<SearchService> _service;
    MentionSearchState _state;
    TimerHandle _debounce;
    int _requestNumber = 0;
    bool _disposed = false;
};

} // namespace tolvik
