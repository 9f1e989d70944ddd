#pragma once

#include "models/community/community_post.h"
#include "utils/time/instant.h"

#include <QWidget>

namespace tolvik {

class CommentActions;
class InternalLinkPreviews;

// One comment of a post: the author's face and name, its age, the body as plain text with the
// in-app links' cards, and Reply and Delete where the viewer may. A reply is indented and smaller;
// a deleted comment is dimmed and offers nothing.
class CommunityCommentTile : public QWidget
{
    Q_OBJECT

public:
    struct Values
    {
        CommunityComment comment;
        bool isReply = false;
        bool isOwn = false;
        bool canReply = false; // top-level comments only
        Instant now;           // what the comment's age is told against
    };

    // `previews` (may be none) loads the cards of in-app links in the body.
    CommunityCommentTile(Values values, InternalLinkPreviews* previews, QWidget* parent = nullptr);

    const Values& values() const { return _values; }
    CommentActions* actions() const { return _actions; }
    QString bodyText() const;
    QString nameText() const;
    double contentOpacity() const { return _values.comment.isDeleted ? 0.5 : 1.0; }

Q_SIGNALS:
    void replyRequested(const QString& commentId);
    void deleteRequested(const QString& commentId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Values _values;
    CommentActions* _actions = nullptr;
    QWidget* _body = nullptr;
    QWidget* _name = nullptr;
};

} // namespace tolvik
