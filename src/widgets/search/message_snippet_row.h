#pragma once

#include "models/chat/messages/chat_message.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;
class QHBoxLayout;

namespace tolvik {

// A one-row clickable preview of a message: the sender's name and the day
// ("Mar 7", local time) over the message's one-line preview; an optional
// extra row under them and a trailing control. A click tells `tapped`.
class MessageSnippetRow : public QWidget
{
    Q_OBJECT

public:
    explicit MessageSnippetRow(ChatMessage message, QWidget* parent = nullptr);

    // The row takes them over.
    void setExtraRow(QWidget* extra);
    void setTrailing(QWidget* trailing);

    const ChatMessage& message() const { return _message; }
    QString senderText() const;
    QString dayText() const;
    QString previewText() const;

Q_SIGNALS:
    // The receiver may delete the row.
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ChatMessage _message;
    QHBoxLayout* _row;
    QVBoxLayout* _column;
    QWidget* _text;
    bool _hovered = false;
};

} // namespace tolvik
