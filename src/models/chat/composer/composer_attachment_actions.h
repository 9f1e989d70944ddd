#pragma once


#include <QString>

#include <optional>
#include <utility>

namespace tolvik {

struct ChatRoom;

// The composer's attachment actions, in the desktop menu's order; the host's
// attachment panel names each by a tile id.
enum class ComposerAttachmentAction { task, doc, event, poll, file, photos, camera, voice, screenRecording };

// "task", "doc", "event", "poll", "document", "photos", "camera", "voice",
// "screen_recording"; none for any other id.
std::optional<ComposerAttachmentAction> composerAttachmentActionForTile(const QString& tileId);

// False only in a bridged mail room; true with no room.
bool composerAttachmentsOffered(const std::optional<ChatRoom>& room);
// False only in an embed room; true with no room.
bool composerOffersPolls(const std::optional<ChatRoom>& room);

// Text after an insertion and the caret after what was inserted (UTF-16 offsets).
struct ComposerInsertion
{
    QString text;
    qsizetype caret = 0;

    bool operator==(const ComposerInsertion&) const = default;
};

// An entity token at the selection's start (selected text stays), or at the
// end without a caret: a space before it unless the character before is a
// space (or it starts the text), one space after it.
ComposerInsertion insertEntityToken(const QString& text, std::optional<qsizetype> selectionStart, const QString& token);
// The emoji over the selection [start, end), or at the end without a caret.
ComposerInsertion insertEmojiAt(const QString& text, std::optional<std::pair<qsizetype, qsizetype>> selection,
                                const QString& emoji);

} // namespace tolvik
