#pragma once

#include "core/documents/document_kinds.h"
#include "models/documents/document.h"
#include "models/library/library_node.h"

#include <QStringList>

#include <optional>

namespace tolvik {

// One document row of the library tree and its JSON form.
class LibraryDocNode final : public LibraryNode
{
public:
    QString id;
    QString title;
    std::optional<QString> kind; // a kind of the table only
    std::optional<QString> role; // a section role only
    std::optional<QString> label;
    Lifecycle lifecycle = Lifecycle::evergreen;
    DocumentStatus status = DocumentStatus::draft;
    DocumentVisibility visibility = DocumentVisibility::team;
    std::optional<QString> teamId;
    std::optional<QString> ownerId;
    std::optional<QString> updatedAt; // ISO text as sent
    bool hasChildren = false;
    bool isPinned = false;
    std::optional<QString> deletedAt;
    std::optional<QString> groupId;
    std::optional<QString> groupName;
    std::optional<DocumentAccessLevel> accessLevel;
    QStringList accessGroups;
    qint64 accessGroupsHidden = 0;
    bool locked = false;
    std::optional<QString> ownerName; // only on a locked row

    static constexpr LibraryNodeKind kKind = LibraryNodeKind::document;
    LibraryNodeKind nodeKind() const override { return kKind; }
    QString nodeType() const override { return QStringLiteral("document"); }
    QString nodeId() const override { return id; }
    QString nodeTitle() const override { return title; }
    bool nodeHasChildren() const override { return hasChildren; }
    bool sameAs(const LibraryNode& other) const override;
    std::shared_ptr<const LibraryNode> clone() const override;

    // Throws RecordFormatError only for an "access_groups_hidden" that is neither a number nor null.
    static LibraryDocNode fromJson(const Json& value);
    Json toJson() const override;
    void writeJson(JsonWriter& out) const override;
    static LibraryDocNode fromDocument(const Document& document);

    LibraryDocNode copyWith(std::optional<bool> newHasChildren, std::optional<bool> newIsPinned = std::nullopt,
                            std::optional<QString> newTitle = std::nullopt) const;
    LibraryDocNode classified(std::optional<QString> newKind, std::optional<QString> newLabel, Lifecycle newLifecycle,
                              std::optional<QString> newRole) const;

    bool isCollection() const { return kind == QLatin1String("collection"); }
    bool isFunction() const { return isCollection() && role == QLatin1String("function"); }

    bool operator==(const LibraryDocNode&) const = default;
};

} // namespace tolvik
