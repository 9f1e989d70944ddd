#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <concepts>
#include <memory>

namespace tolvik {

// Which of the five row kinds a library node is.
enum class LibraryNodeKind { document, section, room, roomItem, meeting };

class JsonWriter;
class LibraryNodeRef;

// A row of the library tree: a page, a section, a room, an item shared in a room or a meeting.
// Nodes are values; a level holds them through LibraryNodeRef.
class LibraryNode
{
public:
    virtual ~LibraryNode() = default;

    virtual LibraryNodeKind nodeKind() const = 0;
    // The "node" value of the row's JSON form ("document", "section", ...).
    virtual QString nodeType() const = 0;
    virtual QString nodeId() const = 0;
    virtual QString nodeTitle() const = 0;
    virtual bool nodeHasChildren() const = 0;
    // Every field under the key it is read from, with "node"; read back equal by fromJson.
    virtual Json toJson() const = 0;
    // The same text as toJson().dump(), written into `out`.
    virtual void writeJson(JsonWriter& out) const;
    // Same kind and every field equal.
    virtual bool sameAs(const LibraryNode& other) const = 0;
    virtual std::shared_ptr<const LibraryNode> clone() const = 0;

    // Dispatches on "node": "section", "room", "room_item", "meeting", else a page row.
    // Throws RecordFormatError for a page row that cannot be read (the level readers skip it).
    static LibraryNodeRef fromJson(const Json& value);

    bool operator==(const LibraryNode&) const = default;

protected:
    LibraryNode() = default;
    LibraryNode(const LibraryNode&) = default;
    LibraryNode& operator=(const LibraryNode&) = default;
    LibraryNode(LibraryNode&&) = default;
    LibraryNode& operator=(LibraryNode&&) = default;
};

// A shared, immutable node: cheap to copy into snapshots; compared by value.
class LibraryNodeRef
{
public:
    LibraryNodeRef() = default;
    explicit LibraryNodeRef(std::shared_ptr<const LibraryNode> node) : _node(std::move(node)) {}
    template<typename N>
        requires std::derived_from<N, LibraryNode>
    LibraryNodeRef(N node) // NOLINT: any node kind is a node
        : _node(std::make_shared<const N>(std::move(node)))
    {
    }

    bool isNull() const { return !_node; }
    const LibraryNode& operator*() const { return *_node; }
    const LibraryNode* operator->() const { return _node.get(); }
    LibraryNodeKind kind() const { return _node->nodeKind(); }
    QString id() const { return _node->nodeId(); }
    QString title() const { return _node->nodeTitle(); }
    bool hasChildren() const { return _node->nodeHasChildren(); }
    bool isDocument() const { return _node && _node->nodeKind() == LibraryNodeKind::document; }

    // The node as that kind, or nullptr.
    template<typename N>
    const N* as() const
    {
        return _node && _node->nodeKind() == N::kKind ? static_cast<const N*>(_node.get()) : nullptr;
    }

    friend bool operator==(const LibraryNodeRef& a, const LibraryNodeRef& b)
    {
        if (a._node == b._node)
            return true;
        return a._node && b._node && a._node->sameAs(*b._node);
    }

private:
    std::shared_ptr<const LibraryNode> _node;
};

} // namespace tolvik
