#include "models/documents/source_mirror.h"

namespace tolvik {

QString sourceMirrorCategory(SourceMirror source)
{
    switch (source) {
    case SourceMirror::notion: return QStringLiteral("Notion");
    case SourceMirror::googleDrive: return QStringLiteral("Google Drive");
    }
    return {};
}

QString sourceMirrorDisplayName(SourceMirror source)
{
    switch (source) {
    case SourceMirror::notion: return QStringLiteral("Notion");
    case SourceMirror::googleDrive: return QStringLiteral("Google");
    }
    return {};
}

QString sourceMirrorKey(SourceMirror source)
{
    switch (source) {
    case SourceMirror::notion: return QStringLiteral("notion");
    case SourceMirror::googleDrive: return QStringLiteral("google_drive");
    }
    return {};
}

QString sourceMirrorRefreshLabel(SourceMirror source)
{
    return QStringLiteral("Refresh from ") + sourceMirrorDisplayName(source);
}

std::optional<SourceMirror> sourceMirrorOf(const Document& document)
{
    if (!document.category)
        return std::nullopt;
    for (const SourceMirror source : {SourceMirror::notion, SourceMirror::googleDrive}) {
        if (*document.category == sourceMirrorCategory(source))
            return source;
    }
    return std::nullopt;
}

std::optional<VendorPage> editablePageOf(const Document& document)
{
    // A copy is read-only: writing it back would overwrite the source with a stale copy.
    if (sourceMirrorOf(document))
        return std::nullopt;
    return document.vendorPage();
}

bool canRefreshFromSource(const Document& document, const std::optional<QString>& userId)
{
    if (!userId || !sourceMirrorOf(document))
        return false;
    const QString owner = document.userId && !document.userId->isEmpty() ? *document.userId : document.createdBy;
    return owner == *userId;
}

} // namespace tolvik
