#pragma once


#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;
struct ChatMessage;
struct ChatRoom;
struct ForwardStart;
struct SnackBarRequest;

enum class DeleteChoice { forEveryone, forMe };

// What the room's message actions reach outside themselves. Members left
// empty take the window's own (see ChatMessageActions::forWindow).
struct MessageActionDeps
{
    std::function<std::optional<QString>()> signedInUserId;
    // Taken before a wait: true afterwards while the same account is signed in.
    std::function<std::function<bool()>()> accountCheck;
    // Calls back whenever the signed-in account changes, while `receiver` lives.
    std::function<void(QObject* receiver, std::function<void()> onChange)> watchAccount;
    std::function<QList<ChatRoom>()> rooms;
    std::function<std::optional<ChatRoom>()> selectedRoom;
    std::function<bool()> movesAvailable;

    // True when the backend accepted.
    std::function<QCoro::Task<bool>(QString messageId)> pin;
    std::function<QCoro::Task<bool>(QString messageId)> unpin;
    std::function<QCoro::Task<bool>(QString roomId, QString messageId, bool starred)> setStarred;
    // These throw on failure.
    std::function<QCoro::Task<void>(QString messageId)> deleteForEveryone;
    std::function<QCoro::Task<void>(QList<ChatMessage> messages)> deleteForMe;
    std::function<QCoro::Task<void>(QString messageId, QString userId)> restore;
    std::function<QCoro::Task<void>()> refreshMessages;
    // Saves one album item to the device (an image as a picture, any other
    // file silently); true when it is there afterwards.
    std::function<QCoro::Task<bool>(ChatMessage message)> saveAlbumItem;

    // A destructive question: true when confirmed.
    std::function<QCoro::Task<bool>(QString title, QString text)> confirm;
    // The delete sheet; none when cancelled.
    std::function<QCoro::Task<std::optional<DeleteChoice>>(QString title, bool offerEveryone)> chooseDelete;
    std::function<QCoro::Task<std::optional<ForwardStart>>(QList<ChatRoom> rooms, QString sourceRoomId,
                                                           QList<ChatMessage> messages)>
        pickAndForward;
    // False when the clipboard refused.
    std::function<bool(const QString& text)> copyText;
    // Throws when the share sheet failed.
    std::function<QCoro::Task<void>(QString text)> shareText;

    // Snack bars: shows one (answers its id), dismisses one by id, or the current one for 0.
    std::function<quint64(const SnackBarRequest&)> showSnack;
    std::function<void(quint64 id)> dismissSnack;

    // Panels owned elsewhere; absent ones are not offered.
    std::function<void(const QList<ChatMessage>& messages, const ChatRoom& room)> showMoveMessagesSheet;
    std::function<void(const ChatMessage& message)> showMessageInfo;
    std::function<void(const ChatMessage& message)> editMessage;
};

// The room screen's answers to what the user asks of one message or of a
// selection. Results show as snack bars while the screen (`context`) is still
// there; work that must not cross accounts takes the account check before its
// first wait and stops silently once another account is signed in. A
// completion callback runs only when a multi-message action completes.
class ChatMessageActions : public std::enable_shared_from_this<ChatMessageActions>
{
public:
    using Done = std::function<void()>;

    ChatMessageActions(QWidget* context, MessageActionDeps deps);

    // The window's own: chat state, authentication, forward picker, panels and snack bars.
    static MessageActionDeps forWindow(StateContainer& state, QWidget* context,
                                       std::function<QCoro::Task<void>()> refreshMessages);
    // Fills every empty member of `deps` from `defaults`.
    static void fillFrom(MessageActionDeps& deps, const MessageActionDeps& defaults);

    const MessageActionDeps& deps() const { return _deps; }
    bool present() const { return !_context.isNull(); }

    // Selection.
    void copyMessages(const QList<ChatMessage>& messages, Done done);
    [[nodiscard]] QCoro::Task<void> shareMessages(QList<ChatMessage> messages, Done done);
    [[nodiscard]] QCoro::Task<void> pinMessages(QList<ChatMessage> messages, Done done);

    // One message.
    [[nodiscard]] QCoro::Task<void> setStarred(ChatMessage message, bool starred);
    [[nodiscard]] QCoro::Task<void> pin(ChatMessage message);
    [[nodiscard]] QCoro::Task<void> unpin(QString messageId);
    [[nodiscard]] QCoro::Task<void> deleteForMe(ChatMessage message);
    [[nodiscard]] QCoro::Task<void> deleteForEveryone(ChatMessage message);

    // Several messages.
    [[nodiscard]] QCoro::Task<void> forwardMessages(QList<ChatMessage> messages, Done done);
    [[nodiscard]] QCoro::Task<void> showDeleteSelectedSheet(QList<ChatMessage> messages,
                                                            std::optional<QString> userId, Done done);
    [[nodiscard]] QCoro::Task<void> deleteForMeMultiple(QList<ChatMessage> messages, Done done);
    [[nodiscard]] QCoro::Task<void> deleteForEveryoneMultiple(QList<ChatMessage> messages, Done done);
    [[nodiscard]] QCoro::Task<bool> confirmDeleteForEveryone(int count);

    // An album: one item after the other, refusals counted, one summary
    // ("Saved 2 of 3", "Removed 0 of 4") while the screen is there.
    [[nodiscard]] QCoro::Task<void> starAlbum(QList<ChatMessage> messages, bool starred);
    [[nodiscard]] QCoro::Task<void> downloadAlbum(QList<ChatMessage> messages);
    [[nodiscard]] QCoro::Task<void> deleteAlbumForMe(QList<ChatMessage> messages);
    [[nodiscard]] QCoro::Task<void> deleteAlbumForEveryone(QList<ChatMessage> messages);

    // "Message deleted" with "Undo" until used, dismissed or replaced; it
    // leaves when another account signs in, as its undo belongs to the one
    // that deleted. Answers the snack bar's id (0: none shown).
    quint64 showDeleteUndoSnackBar(const QStringList& messageIds);

private:
    // Asks once, then deletes each message for everyone; the refusals, or none when
    // the user declined or another account signed in meanwhile.
    [[nodiscard]] QCoro::Task<std::optional<int>> deleteEachForEveryone(QList<ChatMessage> messages);
    enum class Tone { plain, primary, warning, error };
    quint64 snack(const QString& text, qint64 ms = 4000, Tone tone = Tone::plain);
    [[nodiscard]] QCoro::Task<void> runUndo(QStringList messageIds, QString userId, std::function<bool()> same);

    QPointer<QWidget> _context;
    MessageActionDeps _deps;
};

} // namespace tolvik
