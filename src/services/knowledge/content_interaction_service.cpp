#include "services/knowledge/content_interaction_service.h"

#include "utils/async/cpu_pool.h"
#include "utils/json/json.h"
#include "utils/paths/url_parts.h"
#include "utils/time/iso_time.h"

#include <cmath>

namespace tolvik {

namespace {

const QString kKnowledgeInteractionRoot = QStringLiteral("/dashboard/knowledge");

[[noreturn]] void interactionTypeError(const std::string& what)
{
    throw JsonFormatError("knowledge interactions: " + what);
}

qint64 interactionCount(const Json& counts, const char* key)
{
    const auto found = counts.find(key);
    if (found == counts.end() || found->is_null())
        return 0;
    if (found->is_number_integer())
        return found->get<qint64>();
    if (found->is_number_float()) {
        const double value = found->get<double>();
        if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
            interactionTypeError(std::string(key) + " is out of range");
        return static_cast<qint64>(std::trunc(value));
    }
    interactionTypeError(std::string(key) + " is not a number");
}

std::optional<QString> interactionSnapshotText(const Json& snapshot, const char* key)
{
    const auto found = snapshot.find(key);
    if (found == snapshot.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        interactionTypeError(std::string("snapshot ") + key + " is not a text");
    return QString::fromStdString(found->get<std::string>());
}

QString interactionRequiredText(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        interactionTypeError(std::string(key) + " is not a text");
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

const ContentEngagement* ContentEngagementBatch::countsOf(const QString& id) const
{
    for (const auto& [key, value] : counts) {
        if (key == id)
            return &value;
    }
    return nullptr;
}

const QSet<QString>* ContentEngagementBatch::mineOf(const QString& id) const
{
    for (const auto& [key, value] : mine) {
        if (key == id)
            return &value;
    }
    return nullptr;
}

ContentInteractionService::ContentInteractionService(BackendJsonClient client) : _client(std::move(client)) {}

ContentEngagementBatch ContentInteractionService::engagementFrom(const Json& answer)
{
    const Json body = jsonObject(answer);
    ContentEngagementBatch batch;
    if (const auto counts = body.find("counts"); counts != body.end() && counts->is_object()) {
        for (const auto& [id, value] : counts->items()) {
            if (!value.is_object())
                continue;
            ContentEngagement engagement;
            engagement.like = interactionCount(value, "like");
            engagement.bookmark = interactionCount(value, "bookmark");
            engagement.share = interactionCount(value, "share");
            engagement.comment = interactionCount(value, "comment");
            batch.counts.emplace_back(QString::fromStdString(id), engagement);
        }
    }
    if (const auto mine = body.find("mine"); mine != body.end() && mine->is_object()) {
        for (const auto& [id, value] : mine->items()) {
            QSet<QString> kinds;
            if (!value.is_null()) {
                if (!value.is_array())
                    interactionTypeError("mine of " + id + " is not a list");
                for (const Json& kind : value) {
                    if (!kind.is_string())
                        interactionTypeError("mine of " + id + " holds a value that is not a text");
                    kinds.insert(QString::fromStdString(kind.get<std::string>()));
                }
            }
            batch.mine.emplace_back(QString::fromStdString(id), std::move(kinds));
        }
    }
    return batch;
}

QCoro::Task<ContentEngagementBatch> ContentInteractionService::getEngagement(QStringList contentIds)
{
    if (contentIds.isEmpty())
        co_return ContentEngagementBatch{};
    Json ids = Json::array();
    for (const QString& id : contentIds)
        ids.push_back(id.toStdString());
    Json body = Json::object();
    body["content_ids"] = std::move(ids);
    Json answer = co_await _client.post(kKnowledgeInteractionRoot + QStringLiteral("/engagement"), std::move(body));
    // A batch for a long feed: read and freed on the pool.
    auto reading = runOnPool([answer = std::move(answer)] { return engagementFrom(answer); });
    co_return co_await std::move(reading);
}

QCoro::Task<void> ContentInteractionService::setInteraction(bool on, QString contentId, QString contentType,
                                                            QString interactionType, std::optional<Json> metadata)
{
    const QString path = kKnowledgeInteractionRoot + QStringLiteral("/reactions/") + BackendJsonClient::pathPart(interactionType);
    if (on) {
        Json body = Json::object();
        body["content_id"] = contentId.toStdString();
        body["content_type"] = contentType.toStdString();
        if (metadata)
            body["metadata"] = std::move(*metadata);
        co_await _client.put(path, std::move(body));
    } else {
        Json query = Json::object();
        query["content_id"] = contentId.toStdString();
        co_await _client.del(path, std::move(query));
    }
}

std::optional<KnowledgeItem> ContentInteractionService::itemFromSnapshot(const QString& contentId,
                                                                         const QString& contentType, const Json& snapshot)
{
    if (!snapshot.is_object())
        return std::nullopt;
    const std::optional<QString> title = interactionSnapshotText(snapshot, "title");
    if (!title || title->isEmpty())
        return std::nullopt;
    KnowledgeItem item;
    item.id = contentId;
    item.type = knowledgeTypeNamed(contentType).value_or(KnowledgeContentType::articles);
    item.title = *title;
    item.author = interactionSnapshotText(snapshot, "author");
    item.imageUrl = interactionSnapshotText(snapshot, "imageUrl");
    item.url = interactionSnapshotText(snapshot, "url");
    item.description = interactionSnapshotText(snapshot, "description");
    item.sourceName = interactionSnapshotText(snapshot, "sourceName");
    item.sourceIconUrl = interactionSnapshotText(snapshot, "sourceIconUrl");
    item.readTime = interactionSnapshotText(snapshot, "readTime");
    item.duration = interactionSnapshotText(snapshot, "duration");
    if (const std::optional<QString> published = interactionSnapshotText(snapshot, "publishedAt"))
        item.publishedAt = parseIsoLenient(*published, ZonelessAs::Local);
    item.category = interactionSnapshotText(snapshot, "category");
    item.isBookmarkedByMe = true;
    return item;
}

Json ContentInteractionService::bookmarkSnapshot(const KnowledgeItem& item)
{
    Json snapshot = Json::object();
    snapshot["title"] = item.title.toStdString();
    const auto put = [&snapshot](const char* key, const std::optional<QString>& value) {
        if (value)
            snapshot[key] = value->toStdString();
    };
    put("author", item.author);
    put("imageUrl", item.imageUrl);
    put("url", item.url);
    put("description", item.description);
    put("sourceName", item.sourceName);
    put("sourceIconUrl", item.sourceIconUrl);
    put("readTime", item.readTime);
    put("duration", item.duration);
    if (item.publishedAt)
        snapshot["publishedAt"] = formatWireTime(*item.publishedAt).toStdString();
    put("category", item.category);
    return snapshot;
}

QCoro::Task<KnowledgeItems> ContentInteractionService::getBookmarkedItems()
{
    Json query = Json::object();
    query["limit"] = 50;
    const Json answer = jsonObject(co_await _client.get(kKnowledgeInteractionRoot + QStringLiteral("/bookmarks"), std::move(query)));
    KnowledgeItems items;
    const auto bookmarks = answer.find("bookmarks");
    if (bookmarks == answer.end() || bookmarks->is_null())
        co_return items;
    if (!bookmarks->is_array())
        interactionTypeError("bookmarks is not a list");
    for (const Json& entry : *bookmarks) {
        if (!entry.is_object())
            interactionTypeError("a bookmark is not an object");
        const auto metadata = entry.find("metadata");
        if (metadata == entry.end() || !metadata->is_object() || metadata->empty())
            continue;
        const QString contentId = interactionRequiredText(entry, "content_id");
        const QString contentType = interactionRequiredText(entry, "content_type");
        if (std::optional<KnowledgeItem> item = itemFromSnapshot(contentId, contentType, *metadata))
            items.append(std::move(*item));
    }
    co_return items;
}

QCoro::Task<ContentCommentsPage> ContentInteractionService::getComments(QString contentId, std::optional<QString> cursor)
{
    Json query = Json::object();
    query["content_id"] = contentId.toStdString();
    if (cursor)
        query["cursor"] = cursor->toStdString();
    query["limit"] = 20;
    const Json answer = jsonObject(co_await _client.get(kKnowledgeInteractionRoot + QStringLiteral("/comments"), std::move(query)));
    ContentCommentsPage page;
    if (const auto comments = answer.find("comments"); comments != answer.end() && !comments->is_null()) {
        if (!comments->is_array())
            interactionTypeError("comments is not a list");
        for (const Json& comment : *comments)
            page.comments.append(ContentComment::fromJson(comment));
    }
    if (const auto next = answer.find("next_cursor"); next != answer.end() && !next->is_null()) {
        if (!next->is_string())
            interactionTypeError("next_cursor is not a text");
        page.nextCursor = QString::fromStdString(next->get<std::string>());
    }
    co_return page;
}

QCoro::Task<ContentComment> ContentInteractionService::addComment(QString body, QString contentId, QString contentType,
                                                                  std::optional<QString> parentCommentId)
{
    Json request = Json::object();
    request["content_id"] = contentId.toStdString();
    request["content_type"] = contentType.toStdString();
    request["body"] = body.toStdString();
    if (parentCommentId)
        request["parent_comment_id"] = parentCommentId->toStdString();
    const Json answer = jsonObject(co_await _client.post(kKnowledgeInteractionRoot + QStringLiteral("/comments"), std::move(request)));
    const auto comment = answer.find("comment");
    if (comment == answer.end())
        interactionTypeError("the answer holds no comment");
    co_return ContentComment::fromJson(*comment);
}

QCoro::Task<void> ContentInteractionService::deleteComment(QString commentId)
{
    // The id comes from the server's list: one path segment, encoded whole ("a/b" as "a%2Fb"); the
    // forms that would name another path are refused before anything is sent.
    if (commentId.isEmpty() || commentId == QLatin1String(".") || commentId == QLatin1String(".."))
        throw BackendApiException::notFound();
    co_await _client.del(kKnowledgeInteractionRoot + QStringLiteral("/comments/") + pathPart(commentId));
}

QCoro::Task<void> ContentInteractionService::recordShare(QString contentId, QString contentType)
{
    Json body = Json::object();
    body["content_id"] = contentId.toStdString();
    body["content_type"] = contentType.toStdString();
    try {
        co_await _client.post(kKnowledgeInteractionRoot + QStringLiteral("/shares"), std::move(body));
    } catch (const BackendApiException&) {
        // A share that was not counted is still done for the user.
        co_return;
    }
}

} // namespace tolvik
