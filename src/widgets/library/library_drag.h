#pragma once

#include <QString>

#include <optional>

class QMimeData;

namespace tolvik {

// A library page being dragged: its id and its title (may be empty).
struct LibraryDrag
{
    QString id;
    QString title;
    bool operator==(const LibraryDrag&) const = default;
};

// The app's own MIME type for a dragged library page; other apps' drops never read as one.
inline constexpr const char* kLibraryDragMimeType = "application/x-tolvik-library-page";

QMimeData* libraryDragMimeData(const LibraryDrag& drag);
// None when the data holds no library page (or one without an id).
std::optional<LibraryDrag> draggedLibraryPage(const QMimeData* data);

} // namespace tolvik
