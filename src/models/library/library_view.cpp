#include "models/library/library_view.h"

#include "models/library/library_doc_node.h"

namespace tolvik {

int LibraryFilters::activeCount() const
{
    return (labels.isEmpty() ? 0 : 1) + (status == LibraryStatusFilter::any ? 0 : 1)
           + (access == LibraryAccessFilter::any ? 0 : 1) + (anyKind ? 0 : 1) + (lifecycle ? 1 : 0);
}

bool matchesLibraryFilters(const LibraryDocNode& row, const LibraryFilters& filters)
{
    // Folders stay visible around the pages that pass.
    if (row.isCollection())
        return true;
    if (filters.status != LibraryStatusFilter::any) {
        const QString wanted = filters.status == LibraryStatusFilter::draft ? QStringLiteral("draft")
                                                                            : QStringLiteral("published");
        if (documentStatusWire(row.status) != wanted)
            return false;
    }
    if (filters.access == LibraryAccessFilter::private_ && row.visibility != DocumentVisibility::private_)
        return false;
    if (filters.access == LibraryAccessFilter::team && row.visibility != DocumentVisibility::team)
        return false;
    if (filters.lifecycle && lifecycleName(row.lifecycle) != *filters.lifecycle)
        return false;
    if (!filters.labels.isEmpty()) {
        if (!row.label)
            return false;
        if (!filters.labels.contains(*row.label, Qt::CaseInsensitive))
            return false;
    }
    if (!filters.anyKind && row.kind != filters.kind)
        return false;
    return true;
}

} // namespace tolvik
