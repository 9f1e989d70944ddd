#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QPdfDocument;

namespace tolvik {

// One match of a find: its page and its boxes in page points.
struct PdfTextMatch
{
    int page = 0;
    QList<QRectF> boxes;
};

// The pages of `document` stacked at `width`, `margin` apart and around: one rectangle each. A
// file's page sizes are its own, so an aspect beyond 1:20 either way is held there.
QList<QRectF> pdfPageRects(const QPdfDocument& document, double width, double margin);
// The page that fills most of the view from `top` down `height` (the earlier one of a tie, the
// last page past the end); -1 without pages.
int pdfPageMostInView(const QList<QRectF>& pages, double top, double height);
// Every place `query` (not empty; letter case ignored) stands in the text of `page`.
QList<PdfTextMatch> pdfPageMatches(QPdfDocument& document, int page, const QString& query);

} // namespace tolvik
