#pragma once

#include "models/documents/doc_comment_thread.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// An item a document mentions (each once), as its children rows show it.
struct DocLinkedEntity
{
    QString id;
    QString label;
    QString type; // the mention's kind: "task", "doc", "person", ...

    bool operator==(const DocLinkedEntity&) const = default;
};

// A comment thread of a document, as its children rows show it.
struct DocChildThread
{
    QString roomId;
    QString label;
    bool resolved = false;
    QString threadId;

    bool operator==(const DocChildThread&) const = default;
};

// A document's children: what it mentions and its comment threads (unresolved first).
struct DocChildren
{
    QList<DocLinkedEntity> entities;
    QList<DocChildThread> threads;

    bool isEmpty() const { return entities.isEmpty() && threads.isEmpty(); }
    bool operator==(const DocChildren&) const = default;
};

// What a tap on a child row opens: a thread row sets only `threadId`, a mention row only
// `mentionId` and `mentionType`.
struct DocChild
{
    std::optional<QString> mentionId;
    std::optional<QString> mentionType;
    std::optional<QString> threadId;

    bool operator==(const DocChild&) const = default;
};

// Where the rows stand: under a document in the task list or in the navigator.
enum class DocChildVariant { list, sidebar };

// Whether a page expands: it has thread rooms or its text holds a mention token.
bool hasDocChildren(const std::optional<QString>& text, int threadRoomCount);
// What the page mentions (each kind and normalised id once, in text order) and its comment
// threads (open ones first, "Comment" for an empty anchor).
DocChildren docChildren(const std::optional<QString>& text, const QList<DocCommentThread>& threads);

} // namespace tolvik
