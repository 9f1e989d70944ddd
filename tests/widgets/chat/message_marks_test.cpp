#include "widgets/chat/transcript/message_marks.h"

#include "widgets/chat/transcript/message_meta_part.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace tolvik {
namespace {

QImage blank()
{
    QImage image(48, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 248, 240));
    return image;
}

// The largest difference of any channel of any pixel, and how many pixels differ from the blank.
struct Difference
{
    int most = 0;
    int inkedA = 0;
    int inkedB = 0;
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    const QImage ground = blank();
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            d.most = std::max({d.most, std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                               std::abs(qBlue(pa) - qBlue(pb)), std::abs(qAlpha(pa) - qAlpha(pb))});
            d.inkedA += pa != ground.pixel(x, y);
            d.inkedB += pb != ground.pixel(x, y);
        }
    }
    return d;
}

// A mark copied from its image lands where and as the stroked one does, at whole and
// sub-pixel places and under a painter's scale; the second paint of a look reuses its image.
TEST(MessageMarkImagesTest, CopiesLookAsTheStrokedMark)
{
    struct Case
    {
        const char* name;
        MessageMark mark;
        QRectF box;
        QColor color;
        double scale;
    };
    const QList<Case> cases{
        {"check on whole pixels", MessageMark::check, QRectF(10, 8, 12, 12), QColor(0x53, 0xBD, 0xEB), 1},
        {"double check at half pixels", MessageMark::doubleCheck, QRectF(10.5, 8.5, 12, 12), QColor(90, 90, 90), 1},
        {"clock at an odd place", MessageMark::clock, QRectF(7.3, 5.8, 11, 11), QColor(120, 120, 140), 1},
        {"star see-through", MessageMark::star, QRectF(20, 4, 14, 14), QColor(230, 160, 0, 160), 1},
        {"failed mark scaled", MessageMark::alertCircle, QRectF(4.25, 3, 10, 10), QColor(220, 40, 40), 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageMarkImages images;
        QImage stroked = blank();
        {
            QPainter p(&stroked);
            p.scale(c.scale, c.scale);
            paintMessageMark(p, c.box, c.mark, c.color);
        }
        for (int round = 0; round < 2; ++round) {
            QImage copied = blank();
            {
                QPainter p(&copied);
                p.scale(c.scale, c.scale);
                ASSERT_TRUE(images.paint(p, c.box, c.mark, c.color));
            }
            const Difference d = compare(stroked, copied);
            EXPECT_GT(d.inkedA, 0);
            EXPECT_EQ(d.inkedA, d.inkedB) << "round " << round;
            // Compositing once instead of stroke by stroke rounds a channel by a step or two.
            EXPECT_LE(d.most, 3) << "round " << round;
        }
        EXPECT_EQ(images.size(), 1);
    }
}

// Where a copy would not be exact the caller strokes: nothing is drawn and nothing kept.
TEST(MessageMarkImagesTest, RefusesPaintersACopyWouldNotMatch)
{
    const QList<std::pair<const char*, std::function<void(QPainter&)>>> setups{
        {"rotated", [](QPainter& p) { p.rotate(30); }},
        {"uneven scale", [](QPainter& p) { p.scale(1, 2); }},
        {"half opacity", [](QPainter& p) { p.setOpacity(0.5); }},
        {"another composition", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }},
        {"a window mapping", [](QPainter& p) { p.setWindow(0, 0, 24, 16); }},
    };
    for (const auto& [name, setUp] : setups) {
        SCOPED_TRACE(name);
        MessageMarkImages images;
        QImage image = blank();
        {
            QPainter p(&image);
            setUp(p);
            EXPECT_FALSE(images.paint(p, QRectF(10, 8, 12, 12), MessageMark::check, Qt::black));
        }
        EXPECT_EQ(image, blank());
        EXPECT_EQ(images.size(), 0);
    }
}

// Looks past the capacity start afresh rather than growing without end.
TEST(MessageMarkImagesTest, HoldsNoMoreLooksThanItsCapacity)
{
    MessageMarkImages images(4);
    QImage image = blank();
    QPainter p(&image);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(images.paint(p, QRectF(2 + i / 8.0, 2, 12, 12), MessageMark::check, Qt::black));
    EXPECT_LE(images.size(), 4);
    EXPECT_GT(images.size(), 0);
}

// A meta line with its marks from images paints as the one that strokes them.
TEST(MessageMarkImagesTest, AMetaLinePaintsTheSameWithItsMarksCopied)
{
    QList<MessageMetaItem> items;
    MessageMetaItem star;
    star.kind = MessageMetaItem::mark;
    star.glyph = MessageMark::star;
    star.width = 13;
    star.color = QColor(230, 160, 0);
    items.append(star);
    items.append(MessageMetaItem::space(3.5));
    MessageMetaItem tick = star;
    tick.glyph = MessageMark::doubleCheck;
    tick.color = QColor(0x53, 0xBD, 0xEB);
    tick.width = 16;
    items.append(tick);

    MessageMetaPart stroked;
    stroked.setItems(items);
    MessageMetaPart copied;
    copied.setItems(items);
    auto images = std::make_shared<MessageMarkImages>();
    copied.setMarkImages(images);

    QImage a = blank();
    QImage b = blank();
    {
        QPainter p(&a);
        p.translate(0.5, 0);
        stroked.paint(p, QPoint(6, 7));
    }
    {
        QPainter p(&b);
        p.translate(0.5, 0);
        copied.paint(p, QPoint(6, 7));
    }
    EXPECT_EQ(images->size(), 2);
    const Difference d = compare(a, b);
    EXPECT_GT(d.inkedA, 0);
    EXPECT_EQ(d.inkedA, d.inkedB);
    EXPECT_LE(d.most, 3);
}

} // namespace
} // namespace tolvik
