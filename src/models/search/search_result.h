#pragma once

#include "utils/json/json_fwd.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The kind of thing one search hit stands for.
enum class SearchResultType { document, task, chat, person, decision, agent, other };

// "document" and "code_file" are documents, "task" and "subtask" tasks,
// "human" and "user" people; anything unknown is `other`.
SearchResultType searchResultTypeFromString(const QString& text);
// The type badge: "Document", "Task", "Chat", "Person", "Decision", "Agent", "Item".
QString searchResultTypeLabel(SearchResultType type);

// The person or agent a hit stands for.
struct SearchResultActor
{
    QString id;   // never empty
    QString kind; // never empty; "agent" for an agent
    std::optional<QString> agentType;
    bool personal = false;
    bool own = false;
    std::optional<QString> avatarUrl;
    std::optional<bool> seatable;
    bool customAgent = false;

    // None unless an object with a non-empty id and kind (numbers are written
    // as text). A wrongly typed "agent_type" or "avatar_url" throws RecordFormatError.
    static std::optional<SearchResultActor> fromJson(const Json& json);
    bool isAgent() const { return kind == QLatin1String("agent"); }
    bool operator==(const SearchResultActor&) const = default;
};

// One hit of the global search.
struct SearchResult
{
    QString entityId;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> snippet;
    SearchResultType type = SearchResultType::other;
    QString rawType;
    std::optional<QString> navigationKind;
    std::optional<QString> navigationId;
    std::optional<QString> navigationParentId;
    QString matchReason;
    std::optional<SearchResultActor> actor;

    // Strict: a present key of the wrong type (null is absent) throws
    // RecordFormatError, and so does a "navigation" that is not an object.
    static SearchResult fromJson(const Json& json);

    // The first of subtitle and snippet that is not blank, as stored.
    std::optional<QString> detail() const;
    // The in-app route the hit leads to, by navigation kind; ids are encoded
    // so they stay one route value.
    std::optional<QString> route() const;
    // A chat hit with a parent room is a thread.
    bool isThread() const;
    // The message a chat hit stands for: its entity is neither the room it
    // leads to nor that room's parent (a room or thread hit names itself).
    std::optional<QString> messageId() const;

    // Hits are the same hit when their entity ids are.
    bool operator==(const SearchResult& other) const { return entityId == other.entityId; }
    // Every field equal (a hit whose words changed is not sameAs its old copy).
    bool sameAs(const SearchResult& other) const;

    // Out of line: copying and destroying one was compiled again in every unit that did.
    SearchResult();
    SearchResult(const SearchResult&);
    SearchResult(SearchResult&&) noexcept;
    SearchResult& operator=(const SearchResult&);
    SearchResult& operator=(SearchResult&&) noexcept;
    ~SearchResult();
};

// What one search asks for besides the query and the workspace.
struct SearchOptions
{
    int limit = 20;
    std::optional<QString> roomId;
    std::optional<QString> surface;
    std::optional<QStringList> types;
};

} // namespace tolvik
