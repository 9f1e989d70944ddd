#include "galleries/documents/document_viewers_gallery.h"

#include "core/theme/theme_controller.h"
#include "models/documents/document_file_error.h"
#include "models/documents/pdf_file_source.h"
#include "widgets/documents/document_unavailable_view.h"
#include "widgets/documents/pdf_document_view.h"

#include <QBuffer>
#include <QGridLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// Answers the fixture, or the failure it was made with.
class GalleryPdfSource final : public PdfFileSource
{
public:
    explicit GalleryPdfSource(std::optional<DocumentFileException> failure) : _failure(std::move(failure)) {}

    QCoro::Task<PdfFile> load(bool) override
    {
        if (_failure)
            throw *_failure;
        co_return PdfFile{{}, documentViewersFixturePdf()};
    }

private:
    std::optional<DocumentFileException> _failure;
};

class DocumentViewersPage : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().colors.systemBackground);
    }
};

void drawFixturePage(QPainter& painter, const QString& heading, const QStringList& lines)
{
    QFont title;
    title.setPointSize(20);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QPointF(600, 900), heading);
    QFont body;
    body.setPointSize(11);
    painter.setFont(body);
    double y = 1400;
    for (const QString& line : lines) {
        painter.drawText(QPointF(600, y), line);
        y += 300;
    }
}

} // namespace

QByteArray documentViewersFixturePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(QStringLiteral("Launch plan"));
    QPainter painter(&writer);
    drawFixturePage(painter, QStringLiteral("Launch plan"),
                    {QStringLiteral("The launch moves to the second week of May."),
                     QStringLiteral("Every workspace gets the desktop editor before the launch."),
                     QStringLiteral("Open questions are kept on the next page.")});
    writer.newPage();
    drawFixturePage(painter, QStringLiteral("Open questions"),
                    {QStringLiteral("Who signs off the launch notes?"), QStringLiteral("Which regions go first?")});
    painter.end();
    return bytes;
}

std::unique_ptr<QWidget> createDocumentViewersGallery(DocumentViewersLook look)
{
    auto page = std::make_unique<DocumentViewersPage>();
    page->setObjectName(QStringLiteral("document-viewers-gallery"));
    if (look == DocumentViewersLook::unavailable) {
        page->resize(1000, 760);
        auto* grid = new QGridLayout(page.get());
        grid->setContentsMargins(0, 0, 0, 0);
        using Reason = DocumentUnavailableReason;
        grid->addWidget(new DocumentUnavailableView(Reason::noAccess, {.back = true}), 0, 0);
        grid->addWidget(new DocumentUnavailableView(Reason::missing, {}), 0, 1);
        grid->addWidget(new DocumentUnavailableView(Reason::signedOut, {.back = true, .signIn = true}), 1, 0);
        grid->addWidget(new DocumentUnavailableView(Reason::unreachable, {.retry = true, .retrying = true}), 1, 1);
        return page;
    }
    page->resize(820, 760);
    std::optional<DocumentFileException> failure;
    if (look == DocumentViewersLook::pdfOffline)
        failure.emplace(QStringLiteral("You're offline and this PDF hasn't been saved for offline viewing yet. "
                                       "Reconnect to the internet to open it."),
                        true);
    if (look == DocumentViewersLook::pdfExpired)
        failure.emplace(QStringLiteral("Response is not a PDF. The signed URL may have expired."), false);
    auto* view = new PdfDocumentView(std::make_shared<GalleryPdfSource>(failure));
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view);
    if (look == DocumentViewersLook::pdfFind) {
        view->openSearch();
        view->search(QStringLiteral("launch"));
    }
    if (look == DocumentViewersLook::pdfGoTo)
        view->openGoTo();
    return page;
}

} // namespace tolvik
