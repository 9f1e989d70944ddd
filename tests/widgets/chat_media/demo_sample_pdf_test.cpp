#include "seeds/demo_file_seed.h"
#include "widgets/chat_media/pdf_first_page_thumbnail.h"

#include <gtest/gtest.h>

#include <QImage>

namespace tolvik {
namespace {

// The stand-in's sample PDF is a real one-page document: its title band renders.
TEST(DemoSamplePdfTest, RendersItsFirstPageWithTheTitleBand)
{
    if (!PdfFirstPageThumbnail::renderingAvailable())
        GTEST_SKIP() << "built without PDF rendering";
    const QImage page = QImage::fromData(
        PdfFirstPageThumbnail::renderFirstPage(devbackend::demoSamplePdf(QStringLiteral("Brand (guidelines)"))), "PNG");
    ASSERT_FALSE(page.isNull());
    // Twice the A4 page's 595 × 842 points.
    EXPECT_NEAR(page.width(), 1190, 4);
    EXPECT_NEAR(page.height(), 1684, 8);
    // The band spans 40..555 points across and 40..100 points down the page.
    const QColor band = page.pixelColor(page.width() / 2, page.height() * 90 / 842);
    EXPECT_GT(band.blue(), 180);
    EXPECT_LT(band.red(), 80);
    EXPECT_EQ(page.pixelColor(page.width() - 5, page.height() - 5), QColor(Qt::white));
}

} // namespace
} // namespace tolvik
