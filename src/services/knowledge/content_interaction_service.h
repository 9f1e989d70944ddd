#pragma once

#include "models/community/content_comment.h"
#include "models/knowledge/knowledge_item.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace tolvik {


struct ContentEngagement
{
    qint64 like = 0;
    qint64 bookmark = 0;
    qint64 share = 0;
    qint64 comment = 0;
    bool operator==(const ContentEngagement&) const = default;
};

// Counts and own reactions of a batch of items, in the answer's order; an id the answer left
// out has no entry.
struct ContentEngagementBatch
{
    std::vector<std::pair<QString, ContentEngagement>> counts;
    std::vector<std::pair<QString, QSet<QString>>> mine;

    const ContentEngagement* countsOf(const QString& id) const;
    const QSet<QString>* mineOf(const QString& id) const;
};

struct ContentCommentsPage
{
    QList<ContentComment> comments;
    std::optional<QString> nextCursor;
};

// What the Explore state asks of reactions; a seam so the state can be driven without a server.
class KnowledgeReactions
{
public:
    virtual ~KnowledgeReactions() = default;
    [[nodiscard]] virtual QCoro::Task<ContentEngagementBatch> getEngagement(QStringList contentIds) = 0;
    // Sets (`on`) or clears one reaction ("like", "bookmark"); metadata goes only with a set.
    [[nodiscard]] virtual QCoro::Task<void> setInteraction(bool on, QString contentId, QString contentType,
                                                           QString interactionType,
                                                           std::optional<Json> metadata = std::nullopt) = 0;
};

// What the comments state asks of an item's thread; a seam so it can be driven without a server.
class KnowledgeComments
{
public:
    virtual ~KnowledgeComments() = default;
    // 20 comments from `cursor` (none: the first page).
    [[nodiscard]] virtual QCoro::Task<ContentCommentsPage> getComments(QString contentId,
                                                                       std::optional<QString> cursor = std::nullopt) = 0;
    [[nodiscard]] virtual QCoro::Task<ContentComment> addComment(QString body, QString contentId, QString contentType,
                                                                 std::optional<QString> parentCommentId = std::nullopt) = 0;
    [[nodiscard]] virtual QCoro::Task<void> deleteComment(QString commentId) = 0;
};

// The account's client of what people do with knowledge items, under
// "/api/v1/dashboard/knowledge". Refusals come as BackendApiException; an answer of the wrong
// shape or a value of the wrong kind fails the call with JsonFormatError.
class ContentInteractionService : public KnowledgeReactions, public KnowledgeComments
{
public:
    explicit ContentInteractionService(BackendJsonClient client);

    [[nodiscard]] QCoro::Task<ContentEngagementBatch> getEngagement(QStringList contentIds) override;
    [[nodiscard]] QCoro::Task<void> setInteraction(bool on, QString contentId, QString contentType,
                                                   QString interactionType,
                                                   std::optional<Json> metadata = std::nullopt) override;
    // The first 50 bookmarks rebuilt from their snapshots (entries without one are left out).
    [[nodiscard]] QCoro::Task<KnowledgeItems> getBookmarkedItems();
    [[nodiscard]] QCoro::Task<ContentCommentsPage> getComments(QString contentId,
                                                               std::optional<QString> cursor = std::nullopt) override;
    [[nodiscard]] QCoro::Task<ContentComment> addComment(QString body, QString contentId, QString contentType,
                                                         std::optional<QString> parentCommentId = std::nullopt) override;
    [[nodiscard]] QCoro::Task<void> deleteComment(QString commentId) override;
    // A refused share still counts as done for the user; other failures reach the caller.
    [[nodiscard]] QCoro::Task<void> recordShare(QString contentId, QString contentType);

    // The item a bookmark's snapshot describes; none without a title. An unknown type reads as articles.
    static std::optional<KnowledgeItem> itemFromSnapshot(const QString& contentId, const QString& contentType,
                                                         const Json& snapshot);
    // The snapshot stored with a bookmark: "title" always, the other keys only when set.
    static Json bookmarkSnapshot(const KnowledgeItem& item);
    // The engagement answer's "counts" and "mine".
    static ContentEngagementBatch engagementFrom(const Json& answer);

private:
    BackendJsonClient _client;
};

} // namespace tolvik
