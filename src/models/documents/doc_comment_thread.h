#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvik {

// A document comment thread as the chat screens read it.
struct DocCommentThreadInfo
{
    QString anchorText;
    std::optional<Instant> resolvedAt;
    QString resolverName; // empty: none

    bool isResolved() const { return resolvedAt.has_value(); }
    bool operator==(const DocCommentThreadInfo&) const = default;
};

// A thread's JSON holds an optional text member of another type: the whole answer is unreadable.
class DocCommentFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One comment thread of a document and the chat room that discusses it.
struct DocCommentThread
{
    QString id;
    QString documentId;
    QString chatRoomId; // empty: none
    Json anchor = Json::object(); // opaque: made and read by the web editor
    DocCommentThreadInfo info;
    std::optional<QString> resolvedBy;
    QString createdBy;

    bool isResolved() const { return info.isResolved(); }

    // None when `value` is no object, or lacks a text "id" or an object "anchor"; throws
    // DocCommentFormatError when an optional text member holds another type.
    static std::optional<DocCommentThread> fromJson(const Json& value);
    // The optimistic copy: resolved now (`now`) or reopened, no resolver name.
    DocCommentThread withResolved(bool resolved, Instant now) const;

    bool operator==(const DocCommentThread&) const = default;
};

// One page of a thread list: its readable threads in order and the next cursor (none: the last page).
struct DocCommentPage
{
    QList<DocCommentThread> threads;
    std::optional<QString> nextCursor;
};

// Reads a list answer: threads of "data" (elements that are no thread skipped) and "next_cursor"
// when a non-empty text. Throws DocCommentFormatError as fromJson does.
DocCommentPage parseDocCommentPage(const Json& body);

// The thread of a create or resolve answer's "data"; throws DocCommentFormatError
// ("No comment thread returned") when there is none.
DocCommentThread parseDocCommentAnswer(const Json& body);

// The most pages one listing reads.
inline constexpr int kDocCommentMaxPages = 50;
inline constexpr int kDocCommentPageLimit = 200;

} // namespace tolvik
