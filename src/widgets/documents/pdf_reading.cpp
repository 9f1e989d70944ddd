#include "widgets/documents/pdf_reading.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {
constexpr double kPdfReadingMaxAspect = 20.0;
constexpr double kPdfReadingA4Aspect = 1.4142;
} // namespace

QList<QRectF> pdfPageRects(const QPdfDocument& document, double width, double margin)
{
    QList<QRectF> pages;
    const int count = document.pageCount();
    pages.reserve(std::max(0, count));
    double y = margin;
    for (int i = 0; i < count; ++i) {
        const QSizeF points = document.pagePointSize(i);
        double aspect = kPdfReadingA4Aspect;
        if (points.width() > 0 && points.height() > 0 && std::isfinite(points.width()) && std::isfinite(points.height()))
            aspect = std::clamp(points.height() / points.width(), 1 / kPdfReadingMaxAspect, kPdfReadingMaxAspect);
        const double height = width * aspect;
        pages.append(QRectF(margin, y, width, height));
        y += height + margin;
    }
    return pages;
}

int pdfPageMostInView(const QList<QRectF>& pages, double top, double height)
{
    if (pages.isEmpty())
        return -1;
    const double bottom = top + std::max(0.0, height);
    int best = -1;
    double bestShown = 0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const double shown = std::min(bottom, pages[i].bottom()) - std::max(top, pages[i].top());
        if (shown > bestShown) {
            bestShown = shown;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0)
        return best;
    // Only margins on show: the page just below, else the last one.
    for (qsizetype i = 0; i < pages.size(); ++i)
        if (pages[i].top() >= top)
            return static_cast<int>(i);
    return static_cast<int>(pages.size() - 1);
}

QList<PdfTextMatch> pdfPageMatches(QPdfDocument& document, int page, const QString& query)
{
    QList<PdfTextMatch> matches;
    if (query.isEmpty() || page < 0 || page >= document.pageCount())
        return matches;
    const QString text = document.getAllText(page).text();
    for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive)) {
        const QPdfSelection selection =
            document.getSelectionAtIndex(page, static_cast<int>(at), static_cast<int>(query.size()));
        PdfTextMatch match;
        match.page = page;
        for (const QPolygonF& polygon : selection.bounds())
            match.boxes.append(polygon.boundingRect());
        if (match.boxes.isEmpty())
            match.boxes.append(selection.boundingRectangle());
        matches.append(match);
    }
    return matches;
}

} // namespace tolvik
