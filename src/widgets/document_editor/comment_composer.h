#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/documents/doc_comment_thread.h"
#include "models/work/entity.h"
#include "utils/json/json.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSizeF;

namespace tolvik {

class AdaptivePanel;
class AppButton;
class AtomTextEdit;
class MentionsOverlay;
class PanelActionParts;
class PanelRoute;

// What one "Comment" sends; `messageId` is also the request's idempotency key.
struct CommentPost
{
    Json anchor;
    QString anchorText;
    QString body;
    Json entityMentions;
    Json mentions;
    QString messageId;
};

struct CommentComposerDeps
{
    // The people offered as mentions; a failure offers none.
    std::function<QCoro::Task<QList<ChatParticipant>>()> loadPeople;
    // Tasks and documents for a query ("" for the recent ones); a failure offers none.
    std::function<QCoro::Task<QList<Entity>>(QString query)> searchEntities;
    // Makes the thread.
    std::function<QCoro::Task<DocCommentThread>(CommentPost post)> post;
};

// The comment on a passage of a document: the quoted passage, a text field with "@" mentions of
// people, tasks and documents, and "Comment". One idempotency key for the composer's life, so
// pressing "Comment" again after a failure never makes a second thread.
class CommentComposer : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kPostFailed =
        QStringLiteral("Couldn't post the comment. Check your connection and try again.");

    CommentComposer(Json anchor, QString excerpt, CommentComposerDeps deps, QWidget* parent = nullptr);
    ~CommentComposer() override;

    // The composer in a panel titled "Comment" (360 wide as a dialog) that closes with the thread.
    static AdaptivePanel* panel(PanelRoute& route, Json anchor, QString excerpt, CommentComposerDeps deps);

    AtomTextEdit* field() const { return _field; }
    AppButton* commentButton() const;
    AppButton* cancelButton() const;
    // None for an excerpt of blanks.
    QLabel* quote() const { return _quote; }
    QString error() const;
    const std::optional<QString>& mentionQuery() const { return _query; }
    // Shown while a mention query is set.
    MentionsOverlay* picker() const;
    const QString& idempotencyKey() const { return _key; }
    bool isSending() const { return _sending; }
    const QList<ChatParticipant>& people() const { return _people; }
    const QList<Entity>& entities() const { return _entities; }
    bool canPost() const;

    // Posts the trimmed text; nothing while empty or already posting.
    [[nodiscard]] QCoro::Task<void> send();

Q_SIGNALS:
    void posted(const tolvik::DocCommentThread& thread);
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> loadPeople();
    [[nodiscard]] QCoro::Task<void> searchEntities(QString query);
    void onTextChanged();
    void setQuery(std::optional<QString> query);
    void showPicker();
    void insertMention(const QString& token);
    void refreshActions();
    void fitField(const QSizeF& laidOut);
    void setError(const std::optional<QString>& error);

    Json _anchor;
    QString _excerpt;
    CommentComposerDeps _deps;
    QString _key;
    bool _sending = false;
    std::optional<QString> _query;
    QList<ChatParticipant> _people;
    QList<Entity> _entities;
    int _searchNumber = 0;
    std::unique_ptr<PanelActionParts> _parts;
    QLabel* _quote = nullptr;
    AtomTextEdit* _field = nullptr;
    QLabel* _error = nullptr;
    QPointer<MentionsOverlay> _picker;
    AliveToken _alive;
};

} // namespace tolvik
