#pragma once

#include <QString>

namespace tolvik {

// A row of the library tree: a document page here, folders and groups later.
class LibraryNode
{
public:
    virtual ~LibraryNode() = default;

    // The "node" value of the row's JSON form ("document", ...).
    virtual QString nodeType() const = 0;
    virtual QString nodeId() const = 0;

    bool operator==(const LibraryNode&) const = default;

protected:
    LibraryNode() = default;
    LibraryNode(const LibraryNode&) = default;
    LibraryNode& operator=(const LibraryNode&) = default;
    LibraryNode(LibraryNode&&) = default;
    LibraryNode& operator=(LibraryNode&&) = default;
};

} // namespace tolvik
