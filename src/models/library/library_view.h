#pragma once

#include "models/library/library_records.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class LibraryDocNode;

enum class LibraryStatusFilter { any, draft, published };
enum class LibraryAccessFilter { any, private_, team };

// The sidebar's filters over page rows.
struct LibraryFilters
{
    LibraryLens lens = LibraryLens::wiki;
    LibraryStatusFilter status = LibraryStatusFilter::any;
    LibraryAccessFilter access = LibraryAccessFilter::any;
    std::optional<QString> kind; // with anyKind false; none: plain pages without a kind
    bool anyKind = true;
    std::optional<QString> lifecycle; // "evergreen" or "working"; none: any
    QStringList labels;

    int activeCount() const;
    bool operator==(const LibraryFilters&) const = default;
};

// Whether a page row passes the filters; collections always do.
bool matchesLibraryFilters(const LibraryDocNode& row, const LibraryFilters& filters);

} // namespace tolvik
