#pragma once

#include <QByteArray>
#include <QWidget>

#include <memory>

namespace tolvik {

enum class DocumentViewersLook { pdf, pdfFind, pdfGoTo, pdfOffline, pdfExpired, unavailable };

// A two-page PDF written with QPdfWriter: a heading and a paragraph naming "launch" on each page.
QByteArray documentViewersFixturePdf();

// The PDF view over the fixture (plain, with find open, with go-to open, failed offline, failed on
// an expired link) and the four unavailable-document views side by side.
std::unique_ptr<QWidget> createDocumentViewersGallery(DocumentViewersLook look);

} // namespace tolvik
