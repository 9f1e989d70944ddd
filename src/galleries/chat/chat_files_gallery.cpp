#include "galleries/chat/chat_files_gallery.h"

#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_page.h"
#include "widgets/chat_media/file_card.h"
#include "widgets/chat_media/file_save_control.h"

#include <QDir>
#include <QGridLayout>
#include <QPageSize>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>

namespace tolvik {

namespace {

// A one-page sample PDF in the temporary folder, written once per run.
QString chatFilesGallerySamplePdf()
{
    const QString path = QDir::temp().filePath(QStringLiteral("tolvik-gallery-quarterly-report.pdf"));
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRect(40, 40, 515, 60), QColor(0x2A, 0x6C, 0xDF));
    painter.setPen(Qt::white);
    QFont title = painter.font();
    title.setPixelSize(28);
    painter.setFont(title);
    painter.drawText(QRect(56, 40, 500, 60), Qt::AlignVCenter, QStringLiteral("Quarterly report"));
    painter.setPen(Qt::darkGray);
    for (int line = 0; line < 12; ++line)
        painter.fillRect(QRect(56, 130 + line * 22, line % 3 == 2 ? 300 : 480, 8), QColor(0xD0, 0xD4, 0xDA));
    return path;
}

} // namespace

std::unique_ptr<QWidget> createChatFilesGallery()
{
    auto page = makeGalleryPage(QStringLiteral("chatFilesGallery"), QSize(900, 620));
    auto* grid = new QGridLayout(page.get());
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(16);

    QList<FileCardInput> cards;
    FileCardInput pdf;
    pdf.fileName = QStringLiteral("Quarterly report.pdf");
    pdf.size = 1'572'864;
    pdf.pdfAddress = chatFilesGallerySamplePdf();
    pdf.tapOffered = true;
    cards << pdf;
    FileCardInput pdfHeader;
    pdfHeader.fileName = QStringLiteral("Contract.PDF");
    pdfHeader.size = 88'000;
    cards << pdfHeader;
    FileCardInput docx;
    docx.fileName = QStringLiteral("Launch plan.docx");
    docx.size = 2048;
    docx.note = QStringLiteral("Updated");
    cards << docx;
    FileCardInput sheet;
    sheet.fileName = QStringLiteral("budget-2027.xlsx");
    sheet.size = 412;
    cards << sheet;
    FileCardInput archive;
    archive.fileName = QStringLiteral("assets.TAR.GZ");
    archive.size = 48'000'000;
    cards << archive;
    FileCardInput parquet;
    parquet.fileName = QStringLiteral("events-with-a-very-long-name-that-is-cut.parquet");
    parquet.trailing = new FileSaveControl(currentTokens().colors.label);
    cards << parquet;
    FileCardInput own;
    own.fileName = QStringLiteral("Makefile");
    own.size = 900;
    own.textColor = QColor(Qt::white);
    own.background = QColor(0x2A, 0x6C, 0xDF);
    own.border = QColor(255, 255, 255, 40);
    cards << own;
    FileCardInput deck;
    deck.fileName = QStringLiteral("Pitch.pptx");
    cards << deck;

    for (int i = 0; i < cards.size(); ++i)
        grid->addWidget(new FileCard(cards[i], page.get()), i / 3, i % 3, Qt::AlignTop | Qt::AlignLeft);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(3, 1);
    return page;
}

} // namespace tolvik
