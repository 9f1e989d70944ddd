// Drops onto library rows: whatever another app puts under the library's own MIME type.
#include "support/fuzz_support.h"

#include "widgets/library/library_drag.h"

#include <QByteArray>
#include <QMimeData>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QMimeData mime;
    mime.setData(QString::fromLatin1(tolvik::kLibraryDragMimeType),
                 QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (const std::optional<tolvik::LibraryDrag> drag = tolvik::draggedLibraryPage(&mime)) {
        if (drag->id.isEmpty())
            __builtin_trap();
        // What the row sends on must read back as itself.
        QMimeData* again = tolvik::libraryDragMimeData(*drag);
        if (tolvik::draggedLibraryPage(again) != drag)
            __builtin_trap();
        delete again;
    }
    return 0;
}
