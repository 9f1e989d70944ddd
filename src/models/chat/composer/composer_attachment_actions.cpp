#include "models/chat/composer/composer_attachment_actions.h"

#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/chat_room_extensions.h"

#include <QHash>

#include <algorithm>

namespace tolvik {

std::optional<ComposerAttachmentAction> composerAttachmentActionForTile(const QString& tileId)
{
    static const QHash<QString, ComposerAttachmentAction> tiles{
        {QStringLiteral("task"), ComposerAttachmentAction::task},
        {QStringLiteral("doc"), ComposerAttachmentAction::doc},
        {QStringLiteral("event"), ComposerAttachmentAction::event},
        {QStringLiteral("poll"), ComposerAttachmentAction::poll},
        {QStringLiteral("document"), ComposerAttachmentAction::file},
        {QStringLiteral("photos"), ComposerAttachmentAction::photos},
        {QStringLiteral("camera"), ComposerAttachmentAction::camera},
        {QStringLiteral("voice"), ComposerAttachmentAction::voice},
        {QStringLiteral("screen_recording"), ComposerAttachmentAction::screenRecording},
    };
    const auto found = tiles.constFind(tileId);
    if (found == tiles.constEnd())
        return std::nullopt;
    return *found;
}

bool composerAttachmentsOffered(const std::optional<ChatRoom>& room)
{
    return !room || !ChatRoomExtensions::isBridgedMailRoom(*room);
}

bool composerOffersPolls(const std::optional<ChatRoom>& room)
{
    return !room || room->type != ChatRoomType::embed;
}

ComposerInsertion insertEntityToken(const QString& text, std::optional<qsizetype> selectionStart, const QString& token)
{
    const qsizetype at =
        selectionStart && *selectionStart >= 0 ? std::min(*selectionStart, text.size()) : text.size();
    QString inserted;
    if (at > 0 && text.at(at - 1) != QLatin1Char(' '))
        inserted += QLatin1Char(' ');
    inserted += token + QLatin1Char(' ');
    return {text.left(at) + inserted + text.mid(at), at + inserted.size()};
}

ComposerInsertion insertEmojiAt(const QString& text, std::optional<std::pair<qsizetype, qsizetype>> selection,
                                const QString& emoji)
{
    if (!selection || selection->first < 0 || selection->second < 0)
        return {text + emoji, text.size() + emoji.size()};
    const qsizetype start = std::min({selection->first, selection->second, text.size()});
    const qsizetype end = std::min(std::max(selection->first, selection->second), text.size());
    return {text.left(start) + emoji + text.mid(end), start + emoji.size()};
}

} // namespace tolvik
