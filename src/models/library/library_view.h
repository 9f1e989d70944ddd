#pragma once

#include "core/documents/document_kinds.h"
#include "models/library/library_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class LibraryDocNode;
class LibraryNodeRef;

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

    struct Changes
    {
        std::optional<LibraryLens> lens;
        std::optional<LibraryStatusFilter> status;
        std::optional<LibraryAccessFilter> access;
        std::optional<QStringList> labels;
    };
    // Kind and lifecycle carry over.
    LibraryFilters copyWith(Changes changes) const;
    // `kind` is dropped while any kind passes.
    LibraryFilters withKind(bool anyKind, std::optional<QString> kind) const;
    LibraryFilters withLifecycle(std::optional<QString> lifecycle) const;

    // The filters a user set; the lens never counts.
    int activeCount() const;
    bool operator==(const LibraryFilters&) const = default;
};

// One entry of the kind filter.
struct LibraryKindChoice
{
    bool any = false;
    std::optional<QString> kind;
    QString label;
    bool operator==(const LibraryKindChoice&) const = default;
};

// "Any kind", "Page", then the kind table in its order.
const QList<LibraryKindChoice>& kindFilterChoices();

// Known labels first, then the page rows' labels (other nodes are skipped); the first spelling
// of a label wins over later ones differing only in case, in order of first appearance.
QStringList labelSuggestions(const QStringList& knownLabels, const QList<LibraryNodeRef>& rows);

// The label field's chips: those containing the trimmed typed text ignoring case (all while it is
// empty), never the one equal to it, the first eight.
QStringList shownLabelSuggestions(const QStringList& suggestions, const QString& typed);

// What leaving or submitting the label field commits: the cleaned text, in a suggestion's spelling
// when one equals it ignoring case (none: no label), and whether that changes the page's label.
struct LibraryLabelCommit
{
    std::optional<QString> label;
    bool changes = false;
    bool operator==(const LibraryLabelCommit&) const = default;
};
LibraryLabelCommit libraryLabelCommit(const QString& typed, const QStringList& suggestions,
                                      const std::optional<QString>& currentLabel);

// The read scope a row's lock badge assumes from visibility and owner alone.
DocumentAccessLevel presumedAccessLevel(const LibraryDocNode& row, const std::optional<QString>& userId);

// Whether a page row passes the filters; collections always do.
bool matchesLibraryFilters(const LibraryDocNode& row, const LibraryFilters& filters);

} // namespace tolvik
