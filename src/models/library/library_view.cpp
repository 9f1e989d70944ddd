#include "models/library/library_view.h"

#include "models/library/library_doc_node.h"

#include <QSet>

namespace tolvik {

LibraryFilters LibraryFilters::copyWith(Changes changes) const
{
    LibraryFilters out = *this;
    if (changes.lens)
        out.lens = *changes.lens;
    if (changes.status)
        out.status = *changes.status;
    if (changes.access)
        out.access = *changes.access;
    if (changes.labels)
        out.labels = std::move(*changes.labels);
    return out;
}

LibraryFilters LibraryFilters::withKind(bool newAnyKind, std::optional<QString> newKind) const
{
    LibraryFilters out = *this;
    out.anyKind = newAnyKind;
    out.kind = newAnyKind ? std::nullopt : std::move(newKind);
    return out;
}

LibraryFilters LibraryFilters::withLifecycle(std::optional<QString> newLifecycle) const
{
    LibraryFilters out = *this;
    out.lifecycle = std::move(newLifecycle);
    return out;
}

const QList<LibraryKindChoice>& kindFilterChoices()
{
    static const QList<LibraryKindChoice> choices = [] {
        QList<LibraryKindChoice> out{{true, std::nullopt, QStringLiteral("Any kind")},
                                     {false, std::nullopt, QStringLiteral("Page")}};
        for (const QString& kind : DocumentKinds::kinds())
            out.append({false, kind, DocumentKinds::kindLabel(kind)});
        return out;
    }();
    return choices;
}

QStringList labelSuggestions(const QStringList& knownLabels, const QList<LibraryNodeRef>& rows)
{
    QStringList out;
    QSet<QString> seen;
    const auto take = [&](const QString& label) {
        if (label.isEmpty())
            return;
        const QString folded = label.toCaseFolded();
        if (seen.contains(folded))
            return;
        seen.insert(folded);
        out.append(label);
    };
    for (const QString& label : knownLabels)
        take(label);
    for (const LibraryNodeRef& row : rows)
        if (const LibraryDocNode* page = row.as<LibraryDocNode>(); page && page->label)
            take(*page->label);
    return out;
}

QStringList shownLabelSuggestions(const QStringList& suggestions, const QString& typed)
{
    constexpr qsizetype kShown = 8;
    const QString query = typed.trimmed().toLower();
    QStringList out;
    for (const QString& suggestion : suggestions) {
        const QString folded = suggestion.toLower();
        if (folded == query || (!query.isEmpty() && !folded.contains(query)))
            continue;
        out.append(suggestion);
        if (out.size() == kShown)
            break;
    }
    return out;
}

LibraryLabelCommit libraryLabelCommit(const QString& typed, const QStringList& suggestions,
                                      const std::optional<QString>& currentLabel)
{
    LibraryLabelCommit commit;
    commit.label = DocumentKinds::cleanLabel(typed);
    if (commit.label)
        for (const QString& suggestion : suggestions)
            if (suggestion.compare(*commit.label, Qt::CaseInsensitive) == 0) {
                commit.label = suggestion;
                break;
            }
    // A stored empty label is no label.
    const std::optional<QString> current = currentLabel && !currentLabel->isEmpty() ? currentLabel : std::nullopt;
    commit.changes = commit.label != current;
    return commit;
}

DocumentAccessLevel presumedAccessLevel(const LibraryDocNode& row, const std::optional<QString>& userId)
{
    if (row.visibility != DocumentVisibility::private_)
        return DocumentAccessLevel::workspace;
    // An unknown owner may be anyone: the page is presumed shared with some people.
    if (row.ownerId && userId && *row.ownerId == *userId)
        return DocumentAccessLevel::private_;
    return DocumentAccessLevel::people;
}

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
