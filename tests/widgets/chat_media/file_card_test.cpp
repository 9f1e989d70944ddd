#include "widgets/chat_media/file_card.h"

#include "services/chat/media_bytes_fetch.h"
#include "support/cpu_pool_held.h"
#include "support/http_test_server.h"
#include "support/pump_until.h"
#include "widgets/chat_media/pdf_first_page_thumbnail.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace tolvik {
namespace {

// A one-page A6 PDF (297.6 by 419.5 points) with a black bar at its top.
QByteArray fileCardTestPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A6));
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 100, 20), Qt::black);
    }
    return bytes;
}

TEST(FileCardTest, DetailsLineJoinsKindSizeAndNote)
{
    EXPECT_EQ(FileCard::detailsLine(QStringLiteral("plan.docx"), 2048, QStringLiteral("Updated")),
              QStringLiteral("Document • 2.0 KB • Updated"));
    EXPECT_EQ(FileCard::detailsLine(QStringLiteral("plan.docx"), std::nullopt, std::nullopt), QStringLiteral("Document"));
    EXPECT_EQ(FileCard::detailsLine(QStringLiteral("Makefile"), 512, std::nullopt), QStringLiteral("File • 512 B"));
    EXPECT_EQ(FileCard::detailsLine(QStringLiteral("a.zip"), std::nullopt, QStringLiteral("Updated")),
              QStringLiteral("Archive • Updated"));
}

TEST(FileCardTest, OnlyAPdfWithAnAddressGetsThePageInItsHeader)
{
    struct Case
    {
        const char* name;
        std::optional<QString> address;
        bool page;
    };
    const Case cases[] = {
        {"Report.PDF", QStringLiteral("https://files.example/r.pdf"), true},
        {"Report.PDF", std::nullopt, false},
        {"Report.PDF", QString(), false},
        {"notes.txt", QStringLiteral("https://files.example/r.pdf"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileCardInput input;
        input.fileName = QString::fromUtf8(c.name);
        input.pdfAddress = c.address;
        FileCard card(input);
        EXPECT_EQ(card.thumbnail() != nullptr, c.page);
        EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("fileCardHeader")) != nullptr, true);
    }
}

TEST(FileCardTest, TapsAreToldOnlyWhenOffered)
{
    int taps = 0;
    FileCardInput tappable;
    tappable.fileName = QStringLiteral("a.txt");
    tappable.tapOffered = true;
    FileCard card(tappable);
    QObject::connect(&card, &FileCard::tapped, [&taps] { ++taps; });
    card.resize(card.sizeHint());
    card.show();
    EXPECT_EQ(card.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, card.height() - 10));
    EXPECT_EQ(taps, 1);

    FileCardInput plain;
    plain.fileName = QStringLiteral("a.txt");
    FileCard still(plain);
    QObject::connect(&still, &FileCard::tapped, [&taps] { ++taps; });
    still.show();
    QTest::mouseClick(&still, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(still.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(still.tappable());
}


TEST(PdfFirstPageThumbnailTest, RendersTwiceThePageSizeOnWhiteAndRejectsOtherBytes)
{
    if (!PdfFirstPageThumbnail::renderingAvailable())
        GTEST_SKIP() << "built without PDF rendering";
    const QImage page = QImage::fromData(PdfFirstPageThumbnail::renderFirstPage(fileCardTestPdf()), "PNG");
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(page.width(), 595, 2);
    EXPECT_NEAR(page.height(), 839, 2);
    EXPECT_EQ(page.pixelColor(page.width() - 5, page.height() - 5), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(10, 10), QColor(Qt::black));
    EXPECT_TRUE(PdfFirstPageThumbnail::renderFirstPage(QByteArray("not a pdf")).isEmpty());
    EXPECT_TRUE(PdfFirstPageThumbnail::renderFirstPage(QByteArray()).isEmpty());
}

TEST(PdfFirstPageThumbnailTest, SecondCardOfTheSameAddressRendersWithoutANewDownload)
{
    if (!PdfFirstPageThumbnail::renderingAvailable())
        GTEST_SKIP() << "built without PDF rendering";
    test::HttpTestServer server;
    const QByteArray pdf = fileCardTestPdf();
    server.setHandler([pdf](const test::HttpTestServer::Request& request) {
        if (request.path() == "/files/report.pdf")
            return test::HttpTestServer::Reply{200, {{"Content-Type", "application/pdf"}}, pdf};
        return test::HttpTestServer::Reply::text(200, "plain text, no PDF");
    });
    FileCardInput input;
    input.fileName = QStringLiteral("Report.pdf");
    input.pdfAddress = server.url(QStringLiteral("/files/report.pdf")).toString();
    input.fetchBytes = [](QString address, std::optional<QString> mediaId) {
        return fetchMediaBytes(nullptr, std::move(address), std::move(mediaId));
    };

    auto first = std::make_unique<FileCard>(input);
    first->show();
    ASSERT_TRUE(test::pumpUntil([&] { return first->thumbnail()->hasPage(); }));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(first->thumbnail()->failed());

    FileCard second(input);
    second.show();
    // Read again from the run's copy, off the main thread.
    ASSERT_TRUE(test::pumpUntil([&] { return second.thumbnail()->hasPage(); }));
    EXPECT_EQ(second.thumbnail()->pagePng(), first->thumbnail()->pagePng());
    test::drainEvents();
    EXPECT_EQ(server.requests().size(), 1);

    // Bytes that are no PDF fail to the coloured header, and are tried again by the next card.
    input.pdfAddress = server.url(QStringLiteral("/files/fake.pdf")).toString();
    for (int round = 1; round <= 2; ++round) {
        FileCard broken(input);
        broken.show();
        ASSERT_TRUE(test::pumpUntil([&] { return broken.thumbnail()->failed(); }));
        EXPECT_TRUE(broken.findChild<QWidget*>(QStringLiteral("fileCardHeader"))->isVisible());
        EXPECT_EQ(server.requests().size(), 1 + round);
    }

    // A refused download fails the same way; without a way to download, nothing is asked.
    input.pdfAddress = server.url(QStringLiteral("/files/gone.pdf")).toString();
    server.setHandler([](const test::HttpTestServer::Request&) { return test::HttpTestServer::Reply::text(404, "no"); });
    FileCard refused(input);
    refused.show();
    ASSERT_TRUE(test::pumpUntil([&] { return refused.thumbnail()->failed(); }));
    EXPECT_EQ(server.requests().size(), 4);
    input.pdfAddress = server.url(QStringLiteral("/files/other.pdf")).toString();
    input.fetchBytes = nullptr;
    FileCard offline(input);
    offline.show();
    ASSERT_TRUE(test::pumpUntil([&] { return offline.thumbnail()->failed(); }));
    EXPECT_EQ(server.requests().size(), 4);
}

TEST(PdfFirstPageThumbnailTest, ReadsLocalFilesByPathOrFileAddressAndFailsOnMissingOnes)
{
    if (!PdfFirstPageThumbnail::renderingAvailable())
        GTEST_SKIP() << "built without PDF rendering";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("local.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fileCardTestPdf());
    file.close();
    const QString addresses[] = {path, QUrl::fromLocalFile(path).toString()};
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        PdfFirstPageThumbnail view(address, 80, std::nullopt, nullptr, new QWidget);
        view.show();
        ASSERT_TRUE(test::pumpUntil([&] { return view.hasPage() || view.failed(); }));
        EXPECT_TRUE(view.hasPage());
    }
    {
        // The render waits for the CPU pool; a view gone before it lands takes nothing.
        test::CpuPoolHeld pool;
        ASSERT_TRUE(pool.held());
        const QString fresh = dir.filePath(QStringLiteral("fresh.pdf"));
        ASSERT_TRUE(QFile::copy(path, fresh));
        auto waiting = std::make_unique<PdfFirstPageThumbnail>(fresh, 80, std::nullopt, nullptr, new QWidget);
        auto gone = std::make_unique<PdfFirstPageThumbnail>(path, 80, std::nullopt, nullptr, new QWidget);
        waiting->show();
        gone->show();
        test::drainEvents(20);
        EXPECT_FALSE(waiting->hasPage() || waiting->failed());
        EXPECT_FALSE(gone->hasPage() || gone->failed());
        gone.reset();
        pool.release();
        ASSERT_TRUE(test::pumpUntil([&] { return waiting->hasPage() || waiting->failed(); }));
        EXPECT_TRUE(waiting->hasPage());
    }
    PdfFirstPageThumbnail missing(dir.filePath(QStringLiteral("gone.pdf")), 80, std::nullopt, nullptr, new QWidget);
    missing.show();
    ASSERT_TRUE(test::pumpUntil([&] { return missing.hasPage() || missing.failed(); }));
    EXPECT_TRUE(missing.failed());
}


} // namespace
} // namespace tolvik
