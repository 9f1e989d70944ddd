#pragma once

#include "models/chat/messages/message_moves.h"
#include "models/common/access_preview.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class ChatNotifier;
class ChatSteps;
struct ChatMessage;

enum class PendingMoveStatus { sending, failed };

// One move of messages asked for on this device, until the server took it or it was dismissed.
struct PendingMove
{
    std::optional<QString> actorId; // signed in when it was asked for
    QString requestId;
    QString fromRoomId;
    QList<ChatMessage> messages; // as they were in the source room, in the caller's order
    MoveTarget target;
    MoveMode mode = MoveMode::move;
    bool accessConfirmed = false;
    std::optional<QString> title; // the target's title for the marker row
    PendingMoveStatus status = PendingMoveStatus::sending;
    bool refused = false; // the last failure was the server's refusal (400..499)

    QStringList messageIds() const;
    PendingMove copyWith(PendingMoveStatus nextStatus, std::optional<bool> nextRefused = std::nullopt) const;
    bool operator==(const PendingMove& other) const;
};

// Request id -> the move.
using PendingMoves = QMap<QString, PendingMove>;

// Moves and placements of messages, thread moves and removal of placed
// copies: the transcripts change at once, settle on the server's answer and
// go back on failure. Moves that never reached the server run again when the
// device comes back online; a refused one waits for Retry or dismissal.
// Made by ChatNotifier::messageMoves().
class MessageMovesNotifier final : public StateNotifier<PendingMoves>
{
public:
    static constexpr const char* kOtherAccount = "Another account is signed in, so nothing was moved.";
    static constexpr const char* kMoveFailed = "Couldn't move those messages. Nothing was changed.";
    static constexpr const char* kThreadMoveFailed = "Couldn't move this thread. Nothing was changed.";
    static constexpr const char* kUnplaceFailed = "Couldn't remove it from this thread.";

    MessageMovesNotifier(ChatNotifier& holder, ChatSteps& steps);
    ~MessageMovesNotifier() override;

    // The source of request ids; a random UUID v4 unless replaced.
    std::function<QString()> newRequestId;

    struct Asked
    {
        std::optional<QString> failure;
        QString requestId;
    };
    [[nodiscard]] QCoro::Task<Asked> moveMessages(bool accessConfirmed, QList<ChatMessage> messages, MoveMode mode,
                                                  QString fromRoomId, MoveTarget target,
                                                  std::optional<QString> title);
    // Sends a recorded move (again); also the Retry action. None on success.
    [[nodiscard]] QCoro::Task<std::optional<QString>> run(QString requestId);
    // Every failed move that was not refused, started again.
    void retryUnreached();
    // Forgets the move and takes its marker row out of the source room.
    void dismiss(const QString& requestId);
    std::optional<PendingMove> pendingMove(const QString& requestId) const;

    // Who would gain or lose access, asked of this window's chat service; throws as the service does.
    [[nodiscard]] QCoro::Task<AccessPreview> previewMessageMove(QStringList messageIds, MoveTarget target) const;
    [[nodiscard]] QCoro::Task<AccessPreview> previewThreadMove(QString threadId, QString targetRoomId) const;

    [[nodiscard]] QCoro::Task<std::optional<QString>> moveThread(bool accessConfirmed, QString targetRoomId,
                                                                 QString threadId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> unplace(QString roomId, ChatMessage placed);

private:
    void put(const PendingMove& move);
    void forget(const QString& requestId);
    void applyOptimistic(const PendingMove& move);
    void rollBack(const PendingMove& move);
    void settle(const PendingMove& move, const MoveResult& result);
    ChatMessage markerFor(const PendingMove& move, const std::optional<QString>& targetRoomId) const;

    ChatNotifier* _holder;
    ChatSteps* _steps;
    QMetaObject::Connection _connectivitySub;
};

// One move by request id, for the move panel; it changes only when that entry changes.
extern const FamilyProvider<ValueNotifier<std::optional<PendingMove>>, QString> pendingMoveProvider;

} // namespace tolvik
