#include "models/chat/media/room_media_rows.h"

#include "core/chat/chat_wire_readers.h"
#include "models/chat/media/chat_media_url.h"
#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

const QStringList& roomMediaPictureExtensions()
{
    static const QStringList set{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                 QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("bmp"),
                                 QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("svg")};
    return set;
}

const QStringList& roomMediaVideoExtensions()
{
    static const QStringList set{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"),
                                 QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("flv"),
                                 QStringLiteral("m4v")};
    return set;
}

QString roomMediaText(const Json& row, std::string_view key)
{
    return readString(row, {key}).value_or(QString());
}

// The extension that classifies a row: the file name's, else the file URL's.
QString roomMediaRowExtension(const Json& row)
{
    const QString name = roomMediaText(row, "file_name");
    return roomMediaExtension(name.isEmpty() ? roomMediaText(row, "file_url") : name);
}

} // namespace

bool isRoomMediaWebAddress(const QString& url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString roomMediaExtension(const QString& nameOrUrl)
{
    const qsizetype dot = nameOrUrl.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == nameOrUrl.size() - 1)
        return QString();
    QString extension = nameOrUrl.mid(dot + 1);
    const qsizetype query = extension.indexOf(QLatin1Char('?'));
    if (query >= 0)
        extension.truncate(query);
    return extension.toLower();
}

bool isRoomMediaItem(const Json& row)
{
    const QString type = roomMediaText(row, "message_type");
    if (type == QLatin1String("image") || type == QLatin1String("video"))
        return true;
    const QString extension = roomMediaRowExtension(row);
    return roomMediaPictureExtensions().contains(extension) || roomMediaVideoExtensions().contains(extension);
}

bool isRoomVideoRow(const Json& row)
{
    return roomMediaText(row, "message_type") == QLatin1String("video")
        || roomMediaVideoExtensions().contains(roomMediaExtension(roomMediaText(row, "file_url")));
}

QStringList webAddressesIn(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("https?://\\S*"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.append(it.next().captured(0));
    return found;
}

RoomMediaLists applyRoomMediaRows(const RoomMediaRowLists& rows)
{
    RoomMediaLists lists;
    for (const Json& row : rows.files) {
        if (isRoomMediaItem(row))
            lists.media.push_back(row);
        else
            lists.docs.push_back(row);
    }
    for (const Json& row : rows.texts) {
        for (const QString& address : webAddressesIn(roomMediaText(row, "content"))) {
            Json link = row;
            link["url"] = address;
            lists.links.push_back(std::move(link));
        }
    }
    return lists;
}

RoomMediaRowLists seedRoomMediaRows(const QList<ChatMessage>& messages, const QString& roomId)
{
    QList<ChatMessage> kept;
    for (const ChatMessage& message : messages) {
        if (message.roomId == roomId && !message.isDeleted)
            kept.append(message);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.createdAt > b.createdAt; });
    RoomMediaRowLists seed;
    for (const ChatMessage& message : std::as_const(kept)) {
        if (message.fileUrl && !message.fileUrl->isEmpty())
            seed.files.push_back(message.toMap());
        else if (message.messageType == MessageType::text && !webAddressesIn(message.content).isEmpty())
            seed.texts.push_back(message.toMap());
    }
    return seed;
}

ChatMediaIndex roomMediaIndexFromRows(const std::vector<Json>& mediaRows, int position, const QString& roomId,
                                      const std::optional<QString>& currentUserId, Instant now)
{
    std::optional<QString> tapped;
    if (position >= 0 && position < static_cast<int>(mediaRows.size()))
        tapped = readString(mediaRows[static_cast<size_t>(position)], {"id"});
    ChatMediaIndex index;
    for (const Json& row : mediaRows) {
        const std::optional<QString> id = readString(row, {"id"});
        const std::optional<QString> url = readString(row, {"file_url"});
        if (!id || !url)
            continue;
        const bool mine = currentUserId && readString(row, {"user_id"}) == *currentUserId;
        // Another person's local path names a file on their device: listed, never opened here.
        if (!isRoomMediaWebAddress(*url) && !(mine && isLocalDeviceMediaPath(*url)))
            continue;
        ChatMediaItem item;
        item.messageId = *id;
        item.roomId = roomId;
        item.url = *url;
        item.type = isRoomVideoRow(row) ? ChatMediaType::video : ChatMediaType::image;
        item.senderName = roomMediaText(row, "sender_name");
        item.isMine = mine;
        const QString created = roomMediaText(row, "created_at");
        item.sentAt = created.isEmpty() ? std::nullopt : parseIsoLenient(created);
        if (!item.sentAt)
            item.sentAt = now;
        const QString content = roomMediaText(row, "content");
        if (!content.isEmpty() && content != QStringLiteral("📷 Image") && content != QStringLiteral("🎥 Video"))
            item.caption = content;
        if (tapped && *tapped == *id)
            index.initialIndex = static_cast<int>(index.items.size());
        index.items.append(std::move(item));
    }
    return index;
}

QString roomFileSizeText(qint64 bytes)
{
    constexpr qint64 kKib = 1024;
    constexpr qint64 kMib = kKib * 1024;
    constexpr qint64 kGib = kMib * 1024;
    if (bytes < kKib)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < kMib)
        return QString::number(double(bytes) / double(kKib), 'f', 1) + QStringLiteral(" KB");
    if (bytes < kGib)
        return QString::number(double(bytes) / double(kMib), 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / double(kGib), 'f', 1) + QStringLiteral(" GB");
}

RoomDocKind roomDocKind(const QString& fileName)
{
    const QString extension = roomMediaExtension(fileName);
    if (extension == QLatin1String("pdf"))
        return RoomDocKind::pdf;
    if (extension == QLatin1String("doc") || extension == QLatin1String("docx"))
        return RoomDocKind::word;
    if (extension == QLatin1String("xls") || extension == QLatin1String("xlsx"))
        return RoomDocKind::sheet;
    if (extension == QLatin1String("ppt") || extension == QLatin1String("pptx"))
        return RoomDocKind::slides;
    if (extension == QLatin1String("zip") || extension == QLatin1String("rar") || extension == QLatin1String("7z"))
        return RoomDocKind::archive;
    if (extension == QLatin1String("txt"))
        return RoomDocKind::text;
    return RoomDocKind::other;
}

QString commonGroupName(const Json& row)
{
    const QString name = readString(row, {"name", "title"}).value_or(QStringLiteral("Untitled Group"));
    return name == QLatin1String("Untitled Chat") ? QStringLiteral("Untitled Group") : name;
}

QString commonGroupMembersText(const Json& row)
{
    const qint64 count = readInt(row, "member_count").value_or(0);
    return QString::number(count) + (count == 1 ? QStringLiteral(" member") : QStringLiteral(" members"));
}

} // namespace tolvik
