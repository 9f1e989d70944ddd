#pragma once


#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;

// Rules for taking a message out of its conversation: share, save, forward,
// send on to the room's external people, hand to the assistant. Pure, so the
// options sheet and the hover bar read the same answers.

// An image, video, audio or file message whose file is on the web.
bool isSavableMedia(const ChatMessage& message);
// Image, video or file (audio is not).
bool isMediaMessage(const ChatMessage& message);
// Never a private message nor anything in an embed room; savable media
// always; else a live text-like message with words in it.
bool isShareable(const ChatMessage& message, bool embedRoom);

// The file name a shared file goes under: its own, else "media_<ms>.<ext>".
QString messageShareName(const ChatMessage& message, qint64 nowMs);

// One file of an album share: the share name and where its bytes are.
struct AlbumShareEntry
{
    QString name;
    QString url;

    bool operator==(const AlbumShareEntry&) const = default;
};
// The album's items that have a file, in album order.
QList<AlbumShareEntry> albumShareEntries(const QList<ChatMessage>& album, qint64 nowMs);

// Whether some message names `messageId` as the internal message it was sent on from.
bool hasExternalTwin(const QList<ChatMessage>& roomMessages, const QString& messageId);

// What the external-send offer depends on besides the message.
struct ExternalSendInputs
{
    bool embedRoom = false;
    std::optional<QString> openRoomId;
    // The viewer is an internal member of the message's room and that room has external people.
    bool viewerIsInternalHere = false;
    bool hasExternalTwin = false;
};
// An internal message of this room, not yet sent on, by an internal viewer.
bool canSendExternally(const ChatMessage& message, const ExternalSendInputs& inputs);

// How a row forwards, if at all.
enum class ForwardKind { none, message, album };
ForwardKind forwardKindOf(const ChatMessage& message, bool embedRoom, bool headsAlbum, bool hasForward,
                          bool hasForwardMessages);

// The text handed to the assistant (trimmed words, then the media's address),
// none when the row offers no "Ask Wendo about this".
std::optional<QString> askWendoText(const ChatMessage& message, bool embedRoom, bool headsAlbum);

} // namespace tolvik
