#include "models/documents/doc_comment_thread.h"

#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

// Absent or null: none; a text: it; anything else makes the answer unreadable.
std::optional<QString> commentThreadText(const Json& value, const char* key)
{
    const auto it = value.find(key);
    if (it == value.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw DocCommentFormatError(std::string("comment thread field is not text: ") + key);
    return it->get<QString>();
}

} // namespace

std::optional<DocCommentThread> DocCommentThread::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = value.find("id");
    const auto anchor = value.find("anchor");
    if (id == value.end() || !id->is_string() || anchor == value.end() || !anchor->is_object())
        return std::nullopt;
    DocCommentThread thread;
    thread.id = id->get<QString>();
    thread.anchor = *anchor;
    thread.documentId = commentThreadText(value, "document_id").value_or(QString());
    thread.chatRoomId = commentThreadText(value, "chat_room_id").value_or(QString());
    thread.info.anchorText = commentThreadText(value, "anchor_text").value_or(QString());
    if (const std::optional<QString> at = commentThreadText(value, "resolved_at"))
        thread.info.resolvedAt = parseIsoLenient(*at);
    thread.resolvedBy = commentThreadText(value, "resolved_by");
    thread.createdBy = commentThreadText(value, "created_by").value_or(QString());
    if (const auto resolver = value.find("resolver"); resolver != value.end() && resolver->is_object())
        thread.info.resolverName = commentThreadText(*resolver, "display_name").value_or(QString());
    return thread;
}

DocCommentThread DocCommentThread::withResolved(bool resolved, Instant now) const
{
    DocCommentThread copy = *this;
    copy.info.resolvedAt = resolved ? std::optional<Instant>(now) : std::nullopt;
    copy.info.resolverName.clear();
    // Nobody reads who resolved it until the backend answers; the optimistic copy names nobody.
    copy.resolvedBy.reset();
    return copy;
}

DocCommentPage parseDocCommentPage(const Json& body)
{
    DocCommentPage page;
    if (!body.is_object())
        return page;
    if (const auto data = body.find("data"); data != body.end() && data->is_array()) {
        for (const Json& element : *data) {
            if (std::optional<DocCommentThread> thread = DocCommentThread::fromJson(element))
                page.threads.append(*std::move(thread));
        }
    } else {
        return page;
    }
    if (const auto cursor = body.find("next_cursor"); cursor != body.end() && cursor->is_string()) {
        QString next = cursor->get<QString>();
        if (!next.isEmpty())
            page.nextCursor = std::move(next);
    }
    return page;
}

DocCommentThread parseDocCommentAnswer(const Json& body)
{
    if (body.is_object()) {
        if (const auto data = body.find("data"); data != body.end()) {
            if (std::optional<DocCommentThread> thread = DocCommentThread::fromJson(*data))
                return *std::move(thread);
        }
    }
    throw DocCommentFormatError("No comment thread returned");
}

} // namespace tolvik
