#include "services/dashboard/attention_service.h"

#include "database/cache/user_key_value_cache.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>

namespace tolvik {

Q_LOGGING_CATEGORY(attentionServiceLog, "tolvik.dashboard.attention")

namespace {

Json attentionServiceText(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json();
}

// The page as AttentionPage::toJson gives it, written straight to text: the rows are dumped
// where they are rather than copied into a new document first (most of a long list's write).
QString attentionPageText(const AttentionPage& page)
{
    const auto dumped = [](const Json& value, std::string& out) {
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    std::string text = "{\"items\":[";
    for (qsizetype i = 0; i < page.items.size(); ++i) {
        if (i > 0)
            text += ',';
        dumped(page.items[i].raw(), text);
    }
    text += "],\"counts\":";
    dumped(page.counts.toJson(), text);
    text += ",\"next_cursor\":";
    dumped(attentionServiceText(page.nextCursor), text);
    text += '}';
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString attentionItemPath(const QString& itemId, const char* action)
{
    return QStringLiteral("/attention/") + BackendJsonClient::pathPart(itemId) + QLatin1Char('/') +
           QLatin1String(action);
}

} // namespace

AttentionService::AttentionService(BackendJsonClient client, UserKeyValueCache* cache)
    : _client(std::move(client)), _cache(cache)
{
}

AttentionService::~AttentionService()
{
    _alive.invalidate();
}

Json AttentionService::answerBody(AnswerId answer, const std::optional<QString>& actorId,
                                  const std::optional<QString>& text, const std::optional<Instant>& until,
                                  const std::optional<QString>& teamId)
{
    Json body = Json::object();
    body["answer"] = answerWireName(answer).toStdString();
    body["actor_id"] = attentionServiceText(actorId);
    body["text"] = attentionServiceText(text);
    body["until"] = until ? Json(formatWireTime(*until).toStdString()) : Json();
    body["team_id"] = attentionServiceText(teamId);
    return body;
}

QCoro::Task<AttentionPage> AttentionService::list(std::optional<QString> cursor) const
{
    Json query{{"limit", kPageSize}};
    if (cursor)
        query["cursor"] = cursor->toStdString();
    auto sent = _client.get(QStringLiteral("/attention"), std::move(query));
    Json reply = co_await std::move(sent);
    // A page can be tens of thousands of items: read, and let go, on the pool.
    auto reading = runOnPool([reply = std::move(reply)]() mutable {
        AttentionPage page = AttentionPage::fromJson(reply);
        Json().swap(reply);
        return page;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<void> AttentionService::dismiss(QString itemId) const
{
    // The path is built before anything is sent, so a bad id fails without a request.
    const QString path = attentionItemPath(itemId, "dismiss");
    auto sent = _client.post(path);
    co_await std::move(sent);
}

QCoro::Task<void> AttentionService::restore(QString itemId) const
{
    const QString path = attentionItemPath(itemId, "restore");
    auto sent = _client.post(path);
    co_await std::move(sent);
}

QCoro::Task<AnswerResult> AttentionService::answer(QString itemId, AnswerId answer, std::optional<QString> actorId,
                                                   std::optional<QString> teamId, std::optional<QString> text,
                                                   std::optional<Instant> until) const
{
    const QString path = attentionItemPath(itemId, "answer");
    auto sent = _client.post(path, answerBody(answer, actorId, text, until, teamId));
    const Json reply = co_await std::move(sent);
    co_return AnswerResult::fromJson(reply);
}

QCoro::Task<void> AttentionService::undoAnswer(QString answerId) const
{
    const QString path = QStringLiteral("/attention/answers/") + BackendJsonClient::pathPart(answerId) +
                         QStringLiteral("/undo");
    auto sent = _client.post(path);
    co_await std::move(sent);
}

QCoro::Task<std::optional<AttentionPage>> AttentionService::readCache(QString userId)
{
    if (!_cache)
        co_return std::nullopt;
    try {
        auto read = _cache->read(cacheKey(userId));
        std::optional<QString> text = co_await std::move(read);
        if (!text)
            co_return std::nullopt;
        // The copy holds every page read, thousands of rows: its text is parsed on the pool too.
        auto parsed = runOnPool([text = std::move(*text)]() -> std::optional<AttentionPage> {
            std::optional<Json> value = parseJson(text);
            if (!value || !value->is_object())
                return std::nullopt;
            return AttentionPage::fromJson(*value);
        });
        co_return co_await std::move(parsed);
    } catch (const std::exception&) {
        logCaughtFailure(attentionServiceLog(), "Needs-you cache read", QtInfoMsg);
    }
    co_return std::nullopt;
}

void AttentionService::writeCache(QString userId, AttentionPage page)
{
    if (!_cache)
        return;
    const auto waiting = std::find_if(_waiting.begin(), _waiting.end(), [&](const auto& e) { return e.first == userId; });
    if (waiting != _waiting.end())
        waiting->second = std::move(page); // the older page is never written
    else
        _waiting.append({std::move(userId), std::move(page)});
    (void)_writes.join([this](quint64 loop) { spawn(storeWaitingPages(loop), "attention.cache_write"); });
}

QCoro::Task<void> AttentionService::storeWaitingPages(quint64 loop)
{
    Completer<> done = *_writes.running();
    const AliveGuard alive = _alive.guard();
    while (alive && !_waiting.isEmpty()) {
        auto [userId, page] = _waiting.takeFirst();
        try {
            auto encoded = runOnPool([held = std::move(page)] { return attentionPageText(held); });
            QString text = co_await std::move(encoded);
            if (!alive)
                break;
            auto written = _cache->write(cacheKey(userId), std::move(text));
            co_await std::move(written);
        } catch (const std::exception&) {
            logCaughtFailure(attentionServiceLog(), "Needs-you cache write");
        }
    }
    if (alive)
        _writes.finish(loop);
    done.complete();
}

QCoro::Task<void> AttentionService::cacheWritesSettled()
{
    if (const std::optional<Completer<>> running = _writes.running())
        co_await running->task();
}

} // namespace tolvik
