#include "models/chat/media/unreadable_links.h"

#include "core/chat/mention_tokens.h"
#include "core/links/internal_links.h"
#include "models/chat/messages/chat_message.h"
#include "utils/json/json_read.h"

#include <QSet>

#include <algorithm>

namespace tolvik {
namespace {

Json unreadableLinksList(const Json& answer)
{
    if (!answer.is_object())
        return Json();
    if (const Json* top = JsonRead::field(answer, "unreadable_by_room"))
        return *top;
    if (const Json* preview = JsonRead::object(answer, "preview")) {
        if (const Json* nested = JsonRead::field(*preview, "unreadable_by_room"))
            return *nested;
    }
    return Json();
}

} // namespace

std::optional<UnreadableLink> UnreadableLink::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto kind = JsonRead::text(value, "kind");
    const auto id = JsonRead::text(value, "id");
    if (!kind || (*kind != QLatin1String("document") && *kind != QLatin1String("task")) || !id)
        return std::nullopt;
    UnreadableLink link;
    link.kind = *kind;
    link.id = *id;
    link.title = JsonRead::text(value, "title");
    link.missing = JsonRead::truncatedInteger(value, "missing").value_or(0);
    link.canShare = JsonRead::boolean(value, "can_share") == true;
    if (const Json* audience = JsonRead::object(value, "audience")) {
        const auto key = JsonRead::text(*audience, "key");
        const auto label = JsonRead::text(*audience, "label");
        if (key && label)
            link.audience = UnreadableLinkAudience{*key, *label, JsonRead::boolean(*audience, "generic") == true};
    }
    return link;
}

QString UnreadableLink::key() const
{
    return linkKey(kind, id);
}

QList<UnreadableLink> parseUnreadableLinks(const Json& answer)
{
    QList<UnreadableLink> links;
    const Json list = unreadableLinksList(answer);
    if (!list.is_array())
        return links;
    for (const Json& item : list) {
        if (auto link = UnreadableLink::fromJson(item))
            links.append(std::move(*link));
    }
    return links;
}

QString linkKey(const QString& kind, const QString& id)
{
    return kind + QLatin1Char(':') + id;
}

QStringList draftLinkKeys(const QString& draft)
{
    QSet<QString> keys;
    for (const InternalLinkTarget& target : findInternalLinks(draft)) {
        if (target.kind == InternalLinkKind::Task)
            keys.insert(linkKey(QStringLiteral("task"), target.id));
        else if (target.kind == InternalLinkKind::Document)
            keys.insert(linkKey(QStringLiteral("document"), target.id));
    }
    for (const MentionToken& token : parseMentionTokens(draft)) {
        if (token.kind == QLatin1String("task") || token.kind == QLatin1String("subtask"))
            keys.insert(linkKey(QStringLiteral("task"), token.id));
        else if (token.kind == QLatin1String("doc") || token.kind == QLatin1String("document")
                 || token.kind == QLatin1String("paragraph") || token.kind == QLatin1String("para"))
            keys.insert(linkKey(QStringLiteral("document"), token.id));
    }
    QStringList sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

bool shareOnSendIsOn(const UnreadableLink& link, const QMap<QString, bool>& choices)
{
    if (!link.canShare || !link.audience)
        return false;
    return choices.value(link.key(), true);
}

QList<UnreadableShareRequest> shareUnreadableFor(const QList<UnreadableLink>& links,
                                                 const QMap<QString, bool>& choices, const QString& draft)
{
    const QStringList inDraft = draftLinkKeys(draft);
    QList<UnreadableShareRequest> requests;
    for (const UnreadableLink& link : links) {
        if (!shareOnSendIsOn(link, choices) || !inDraft.contains(link.key()))
            continue;
        requests.append(UnreadableShareRequest{
            {QStringLiteral("kind"), link.kind}, {QStringLiteral("id"), link.id}, {QStringLiteral("audience"), link.audience->key}});
    }
    return requests;
}

Json shareRequestsJson(const QList<UnreadableShareRequest>& requests)
{
    Json list = Json::array();
    for (const UnreadableShareRequest& request : requests) {
        Json entry = Json::object();
        for (auto it = request.begin(); it != request.end(); ++it)
            entry[it.key().toStdString()] = it.value();
        list.push_back(std::move(entry));
    }
    return list;
}

ChatMessage withOutboxShares(const ChatMessage& message, const std::optional<QList<UnreadableShareRequest>>& requests)
{
    if (!requests || requests->isEmpty())
        return message;
    Json metadata = message.metadata.value_or(Json::object());
    metadata[kOutboxShareUnreadableKey] = shareRequestsJson(*requests);
    ChatMessage copy = message;
    copy.metadata = std::move(metadata);
    return copy;
}

ChatMessage withoutOutboxShares(const ChatMessage& message)
{
    if (!message.metadata || !JsonRead::has(*message.metadata, kOutboxShareUnreadableKey))
        return message;
    ChatMessage copy = message;
    copy.metadata->erase(kOutboxShareUnreadableKey);
    return copy;
}

QList<UnreadableShareRequest> outboxShareUnreadable(const ChatMessage& message)
{
    QList<UnreadableShareRequest> requests;
    if (!message.metadata || !message.metadata->is_object())
        return requests;
    const auto list = message.metadata->find(kOutboxShareUnreadableKey);
    if (list == message.metadata->end() || !list->is_array())
        return requests;
    for (const Json& item : *list) {
        if (!item.is_object())
            continue;
        UnreadableShareRequest request;
        for (auto it = item.begin(); it != item.end(); ++it) {
            if (it.value().is_string())
                request.insert(qStringFromUtf8(it.key()), qStringFromUtf8(it.value().get_ref<const std::string&>()));
        }
        requests.append(std::move(request));
    }
    return requests;
}

QString missingReaders(qint64 count)
{
    static const char* const words[] = {"No", "One", "Two", "Three", "Four", "Five",
                                        "Six", "Seven", "Eight", "Nine", "Ten"};
    const QString amount = count >= 0 && count <= 10 ? QString::fromLatin1(words[count]) : QString::number(count);
    return amount + (count == 1 ? QStringLiteral(" person") : QStringLiteral(" people"))
        + QStringLiteral(" here can't open");
}

QString audienceInSentence(const UnreadableLinkAudience& audience)
{
    if (!audience.generic || audience.label.isEmpty())
        return audience.label;
    return audience.label.left(1).toLower() + audience.label.mid(1);
}

QString unsharedMessage(const QList<std::optional<QString>>& titles)
{
    const bool allKnown = std::all_of(titles.begin(), titles.end(), [](const auto& title) { return title.has_value(); });
    if (titles.isEmpty() || !allKnown)
        return QStringLiteral("Sent, but a link in it couldn't be shared.");
    QStringList quoted;
    for (const auto& title : titles)
        quoted.append(QLatin1Char('"') + *title + QLatin1Char('"'));
    QString joined = quoted.last();
    if (quoted.size() > 1)
        joined = quoted.mid(0, quoted.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + quoted.last();
    return QStringLiteral("Sent, but couldn't share ") + joined + QLatin1Char('.');
}

} // namespace tolvik
