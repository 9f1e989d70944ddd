#pragma once

#include "models/community/community_post.h"
#include "providers/community/community_comments.h"
#include "utils/async/alive_token.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tolvik {

class AppIconButton;
class AppInput;
class SnackBarHost;
class StateContainer;

// The comments of one open post reader, bound to its `CommunityComments`: the rows of the pages
// read, replies one level deep, the comment box, delete with undo, and a reload whenever the feed
// says the post's comments changed. The reader shows its rows (the keys below) and places the box.
class CommunityPostComments : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kHeadKey = "comments:head";
    static constexpr const char* kMoreKey = "comments:more";
    static constexpr const char* kEmptyKey = "comments:empty";
    static constexpr const char* kCommentPrefix = "comment:";

    struct Deps
    {
        std::optional<QString> ownUserId;
        QWidget* context = nullptr; // where snack bars are found
        StateContainer* state = nullptr; // the window's account and link previews; none: signed out
        std::function<Instant()> now;    // what ages are told against
    };

    CommunityPostComments(QString postId, Deps deps, QObject* parent = nullptr);
    ~CommunityPostComments() override;

    // The first load; the reader also calls it when the feed names the post.
    void load();
    void loadMore();
    // Shows a page read elsewhere (a fixture) as the first page.
    void showFirstPage(const QList<CommunityComment>& comments, std::optional<QString> nextCursor);
    void setCommentCount(qint64 count);

    // The rows in order: the heading, the tiles (each top-level comment followed by its replies),
    // then "Load more comments", or the line that says there are none.
    QStringList rowKeys() const;
    // Makes the row of a key.
    QWidget* makeRow(const QString& key, QWidget* parent);
    // The comment box pinned under the reader.
    QWidget* box();
    AppInput* input() const { return _input; }
    AppIconButton* sendButton() const { return _send; }
    AppIconButton* cancelReplyButton() const { return _cancelReply; }

    const QList<CommunityComment>& comments() const { return _holder->state().comments; }
    const std::optional<QString>& nextCursor() const { return _holder->state().nextCursor; }
    bool isLoading() const { return _holder->state().loading; }
    bool loadFailed() const { return _holder->state().loadFailed; }
    bool isLoadingMore() const { return _holder->state().loadingMore; }
    bool isSending() const { return _holder->state().sending; }
    const std::optional<QString>& replyTarget() const { return _replyTarget; }
    void setReplyTarget(std::optional<QString> commentId);
    void deleteComment(const QString& commentId);
    void submit();
    // The heading text: "Comments (N)".
    QString heading() const;
    // How many rows makeRow has made: what a reload rebuilt.
    int rowsMade() const { return _rowsMade; }

Q_SIGNALS:
    // The rows changed: the whole list of keys and the keys whose rows must be made again.
    void rowsChanged(const QStringList& changedKeys);

private:
    [[nodiscard]] QCoro::Task<void> runLoadMore();
    [[nodiscard]] QCoro::Task<void> runDelete(QString commentId);
    [[nodiscard]] QCoro::Task<void> runSubmit(QString text);
    // Tells the rows the holder's change made stale.
    void holderChanged();
    void showBox();
    SnackBarHost* snacks() const;

    QString _postId;
    Deps _deps;
    AliveToken _alive;
    std::unique_ptr<CommunityComments> _holder;
    CommunityCommentsState _shown; // what the rows were last told
    std::optional<QString> _replyTarget;
    qint64 _commentCount = 0;
    QPointer<QWidget> _box;
    AppInput* _input = nullptr;
    AppIconButton* _send = nullptr;
    AppIconButton* _cancelReply = nullptr;
    int _rowsMade = 0;
};

} // namespace tolvik
