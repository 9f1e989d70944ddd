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

// One child row: a mentioned item, or a comment thread.
struct DocChild
{
    enum class Kind { entity, thread };
    Kind kind = Kind::entity;
    QString id; // the entity's id, or the thread's room id
    QString label;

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
