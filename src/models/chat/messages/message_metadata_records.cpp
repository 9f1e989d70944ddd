#include "models/chat/messages/message_metadata_records.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

std::optional<MessageCoordination> MessageCoordination::fromMetadata(const Json* metadata)
{
    if (!metadata)
        return std::nullopt;
    const Json* coordination = JsonRead::object(*metadata, "coordination");
    if (!coordination || JsonRead::integer(*coordination, "v") != 1)
        return std::nullopt;
    const auto kind = JsonRead::text(*coordination, "kind");
    const auto taskId = JsonRead::text(*coordination, "task_id");
    const auto priority = JsonRead::text(*coordination, "priority");
    const auto depth = JsonRead::integer(*coordination, "depth");
    static const QStringList priorities = {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high"),
                                           QStringLiteral("urgent")};
    if (!kind || !taskId || !priority || !priorities.contains(*priority) || !depth || *depth < 0 || *depth > 8)
        return std::nullopt;
    const Json* cause = JsonRead::field(*coordination, "cause_message_id");
    if (cause && !cause->is_string())
        return std::nullopt;
    MessageCoordination out;
    out.kind = *kind;
    out.taskId = *taskId;
    out.priority = *priority;
    out.depth = int(*depth);
    if (cause)
        out.causeMessageId = JsonRead::text(*cause);
    return out;
}

std::optional<EmbedOffer> EmbedOffer::fromMetadata(const Json* metadata)
{
    if (!metadata)
        return std::nullopt;
    const Json* card = JsonRead::object(*metadata, "embed_card");
    if (!card || JsonRead::text(*card, "kind") != QLatin1String("offer"))
        return std::nullopt;
    const auto title = textOrNull(card->value("title", Json()));
    if (!title)
        return std::nullopt;
    EmbedOffer offer;
    offer.title = *title;
    for (const Json& field : JsonRead::objectList(*card, "fields")) {
        const auto label = JsonRead::text(field, "label");
        const auto value = JsonRead::text(field, "value");
        if (label && value)
            offer.fields.append({*label, *value});
    }
    offer.note = textOrNull(card->value("note", Json()));
    return offer;
}

std::optional<EmbedAuthor> EmbedAuthor::fromMetadata(const Json* metadata)
{
    if (!metadata)
        return std::nullopt;
    const Json* author = JsonRead::object(*metadata, "embed_author");
    if (!author)
        return std::nullopt;
    EmbedAuthor out;
    out.name = textOrNull(author->value("name", Json()));
    out.company = textOrNull(author->value("company", Json()));
    out.title = textOrNull(author->value("title", Json()));
    out.shared = JsonRead::boolean(*author, "shared") == true;
    return out;
}

std::optional<QString> EmbedAuthor::line(const std::optional<QString>& fallbackName) const
{
    const std::optional<QString> shown = name ? name : fallbackName;
    if (shared)
        return shown;
    QStringList parts;
    for (const auto* part : {&shown, &company, &title}) {
        if (*part)
            parts.append(**part);
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace tolvik
