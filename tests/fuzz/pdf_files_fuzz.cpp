// Imported PDF files, as the PDF view reads them: any bytes open or fail in the renderer; an
// open file's pages stack in order within the aspect bound, and a find gives finite boxes on the
// page it searched.
#include "support/fuzz_support.h"

#include "widgets/documents/pdf_reading.h"

#include <QBuffer>
#include <QPdfDocument>

#include <cmath>

#ifdef TOLVIK_PDF_LSAN_SUPPRESSIONS
// Read by LeakSanitizer before main; LSAN_OPTIONS still overrides it.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" TOLVIK_PDF_LSAN_SUPPRESSIONS;
}
#endif

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = tolvik::fuzz::bytes(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready)
        return 0;
    const QList<QRectF> pages = tolvik::pdfPageRects(document, 600, 12);
    if (pages.size() != document.pageCount())
        tolvik::fuzz::fail("a page without its place", QString::number(pages.size()));
    double top = 0;
    for (const QRectF& page : pages) {
        if (!(page.top() > top) || page.height() < 600 / 20.0 - 0.01 || page.height() > 600 * 20.0 + 0.01)
            tolvik::fuzz::fail("a page out of order or beyond its aspect", QString::number(page.height()));
        top = page.bottom();
    }
    for (int page = 0; page < std::min(3, document.pageCount()); ++page)
        for (const tolvik::PdfTextMatch& match : tolvik::pdfPageMatches(document, page, QStringLiteral("e")))
            for (const QRectF& box : match.boxes)
                if (match.page != page || !std::isfinite(box.x()) || !std::isfinite(box.y()) || !std::isfinite(box.width()))
                    tolvik::fuzz::fail("a match box that is no place", QString::number(match.page));
    return 0;
}
