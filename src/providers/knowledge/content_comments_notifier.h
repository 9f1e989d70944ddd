#pragma once

#include "models/community/content_comment.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

class KnowledgeComments;

// The thread of one knowledge item: the backend's order, comments added here in front.
struct ContentCommentsState
{
    QList<ContentComment> comments;
    bool isLoading = false;
    bool isLoadingMore = false;
    std::optional<QString> nextCursor; // none: no further page
    std::optional<QString> error;      // the first page failed

    bool operator==(const ContentCommentsState&) const = default;
};

// The fields a delivery of ContentCommentsNotifier names: comments by id, the rest by kStatusKey.
namespace CommentsChange {
inline constexpr ChangeFields listed = 1u << 0; // a comment came or went
inline constexpr ChangeFields status = 1u << 1; // loading, paging or the error
inline const QString kStatusKey = QStringLiteral("comments:status");
} // namespace CommentsChange

// Pages through one item's comments by cursor, adds comments and replies and deletes a comment
// with every reply below it. Refusals come back as the backend's message; the state is unchanged.
class ContentCommentsNotifier final : public KeyedStateNotifier<ContentCommentsState>
{
public:
    ContentCommentsNotifier(QString contentId, KnowledgeComments& comments);

    const QString& contentId() const { return _contentId; }

    // The first page again, replacing the list; nothing while one is loading.
    [[nodiscard]] QCoro::Task<void> load();
    // The next page, leaving out comments already held; nothing without a cursor.
    [[nodiscard]] QCoro::Task<void> loadMore();
    // None when stored, else the backend's message. A reply goes in front too, not under its parent.
    [[nodiscard]] QCoro::Task<std::optional<QString>> addComment(QString contentType, QString text,
                                                                 std::optional<QString> parentId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> deleteComment(QString commentId);

private:
    void put(ContentCommentsState next, const QList<ContentComment>& before);

    QString _contentId;
    KnowledgeComments& _comments;
};

// The ids `deleted` takes with it: itself and its replies at every depth.
QSet<QString> commentWithReplies(const QList<ContentComment>& comments, const QString& deleted);

// One holder per item, kept for the window's life (reopening a sheet reuses it).
extern const FamilyProvider<ContentCommentsNotifier, QString> contentCommentsProvider;

} // namespace tolvik
