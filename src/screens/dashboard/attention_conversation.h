#pragma once

#include "models/dashboard/attention_replies.h"
#include "providers/state/computed.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppButton;
class AppInput;
class StateContainer;
class ThemedLabel;

// The signed-in user as the card's own reply lines show them; none while signed out.
extern const Computed<std::optional<ConversationMe>> attentionReplyAuthorProvider;

// Opens the item's home conversation (its thread, else its room) beside the home screen.
void openConversation(QWidget* context, const AttentionHome& home);

// Posts into an item's conversation. The unsent text is the account's draft under "attention:<id>":
// it follows the account signed in, so another account never sees it.
class AttentionReplyBox : public QWidget
{
    Q_OBJECT

public:
    AttentionReplyBox(StateContainer& state, AttentionItem item, AttentionHome home, QWidget* parent = nullptr);

    AppInput* field() const { return _field; }
    AppButton* sendButton() const { return _send; }
    AppButton* retryButton() const { return _retry; }
    QString hint() const { return _hint; }
    // "Not sent: … Your reply is kept.", or empty.
    QString errorText() const;
    QList<AppButton*> suggestionButtons() const { return _suggestions; }
    bool sending() const { return _sending; }

    void send();

private:
    void typed(const QString& text);
    void followAccount(const std::optional<QString>& userId);
    void refreshSend();
    void showError(const std::optional<QString>& error);
    QString key() const { return replyDraftKey(_item.id); }

    StateContainer* _state;
    AttentionItem _item;
    AttentionHome _home;
    // Whose draft the field shows: its text is written back only into that account's store.
    std::optional<QString> _userId;
    AppInput* _field = nullptr;
    AppButton* _send = nullptr;
    AppButton* _retry = nullptr;
    QWidget* _errorRow = nullptr;
    ThemedLabel* _error = nullptr;
    QList<AppButton*> _suggestions;
    QString _hint;
    bool _sending = false;
    bool _loadingDraft = false;
};

// "The conversation": the item's excerpt and the replies sent from the card with their delivery
// state, and the reply box while the card is not settled.
class AttentionConversation : public QWidget
{
    Q_OBJECT

public:
    AttentionConversation(StateContainer& state, AttentionItem item, AttentionHome home, bool showReply,
                          QWidget* parent = nullptr);

    QString title() const { return _title; }
    const QList<ConversationLine>& lines() const { return _lines; }
    AttentionReplyBox* replyBox() const { return _reply; }
    AppButton* openButton() const { return _open; }

    // The states of the card's replies in the chat cache, joined by commas (empty for none).
    static QString replyStatesText(StateContainer& state, const QList<CardReply>& replies);

private:
    void rebuildLines();

    StateContainer* _state;
    AttentionItem _item;
    AttentionHome _home;
    QString _title;
    QList<ConversationLine> _lines;
    QWidget* _linesBox = nullptr;
    AppButton* _open = nullptr;
    AttentionReplyBox* _reply = nullptr;
};

// One image of the excerpt: a plain tile until its signed address and picture come, and when
// either cannot be had.
class AttentionExcerptImage : public QWidget
{
    Q_OBJECT

public:
    AttentionExcerptImage(StateContainer& state, AttentionImage image, QWidget* parent = nullptr);

    bool hasPicture() const { return !_picture.isNull(); }
    QSize sizeHint() const override { return {160, 120}; }

Q_SIGNALS:
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage _picture;
};

} // namespace tolvik
