#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class StateContainer;

struct PinnedMessagesPanelInputs
{
    QString roomId;
    // The room's people: a row names who pinned it when they are among them.
    QList<ChatParticipant> participants;
    std::function<void(const QString& messageId)> onJumpToMessage;
    // Unpins and reports a failure itself.
    std::function<void(const QString& messageId)> onUnpin;
    std::function<void()> onClose;
};

// Every pinned message of a room as the server lists it, loaded once when the
// panel opens; a row jumps to its message, its button unpins it. When the
// server cannot be asked or refuses, the pins known here are listed under an
// error line instead, so a failure never reads as "No pinned messages".
class PinnedMessagesPanel : public QWidget
{
public:
    using Load = std::function<QCoro::Task<QList<ChatMessage>>(QString roomId)>;
    static constexpr int kMaxListHeight = 256;

    // `load`: none asks the chat service.
    PinnedMessagesPanel(StateContainer& state, PinnedMessagesPanelInputs inputs, Load load = {},
                        QWidget* parent = nullptr);
    ~PinnedMessagesPanel() override;

    // A new room while open closes the panel after the frame.
    void setInputs(PinnedMessagesPanelInputs inputs);
    const PinnedMessagesPanelInputs& inputs() const { return _in; }

    bool isLoading() const { return !_messages.has_value(); }
    QList<ChatMessage> messages() const { return _messages.value_or(QList<ChatMessage>()); }
    bool loadFailed() const { return _failed; }
    QString titleText() const;
    // "No pinned messages", the error line, or empty.
    QString emptyText() const;
    QString errorText() const;

    // A row's unpin button.
    void unpin(const QString& messageId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] static QCoro::Task<void> runLoad(QPointer<PinnedMessagesPanel> panel, Load load, QString roomId,
                                                   QList<ChatMessage> local);
    void rebuild();

    StateContainer& _state;
    PinnedMessagesPanelInputs _in;
    std::optional<QList<ChatMessage>> _messages;
    bool _failed = false;
    bool _closing = false;
    QLabel* _title = nullptr;
    QVBoxLayout* _body = nullptr;
    QWidget* _content = nullptr;
};

} // namespace tolvik
