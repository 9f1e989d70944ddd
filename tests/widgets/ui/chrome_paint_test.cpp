#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_shape_fill.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRandomGenerator>

#include <functional>
#include <optional>

namespace tolvik {
namespace {

// Every channel value under the shape, so a blend that rounds otherwise shows.
QImage shapeTestBackground(QSize size, double ratio)
{
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000 | (random.generate() & 0xffffff);
    }
    return image;
}

QImage shapeTestPaint(double ratio, const std::function<void(QPainter&)>& paint)
{
    QImage image = shapeTestBackground(QSize(460, 90), ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return image;
}

struct ShapeCase
{
    const char* name;
    QRectF rect;
    QColor fill;
    ShapeFillKind kind;
    std::function<QPainterPath(const QRectF&)> path;
    double ratio = 1;
    QTransform transform;
    double opacity = 1;
    bool cached = true; // whether this painter may be served from drawn shapes
};

QPainterPath buttonPath(const QRectF& r) { return appRoundedPath(r, 8, 0, 0, 8); }
QPainterPath roundedPath(const QRectF& r)
{
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    return path;
}

// Each shape filled through the cache, the first time drawn there and the second copied,
// matches painter.fillPath pixel for pixel; painters the copy cannot match fill directly.
TEST(ShapeFillTest, FillsEveryPixelAsFillPathDoes)
{
    const QColor primary(10, 132, 255);
    const QColor ink(0, 0, 0, 20);
    const QList<ShapeCase> cases = {
        {"button", {16, 8, 388, 36}, primary, {1, {8, 0}}, buttonPath},
        {"translucent", {16, 8, 32, 32}, ink, {2, {10}}, roundedPath},
        {"half pixel inset", {12.5, 8.5, 420, 51}, QColor(250, 250, 252), {2, {10}}, roundedPath},
        {"fractional start", {3.25, 7.75, 200.5, 30.25}, primary, {2, {10}}, roundedPath},
        {"moved by whole pixels", {0, 0, 120, 40}, ink, {1, {8, 0}}, buttonPath, 1, QTransform::fromTranslate(17, 23)},
        {"twice the density", {4.5, 6, 150, 36}, primary, {2, {10}}, roundedPath, 2},
        {"moved by a fraction", {0, 0, 120, 40}, primary, {2, {10}}, roundedPath, 1, QTransform::fromTranslate(3.5, 2), 1, false},
        {"scaled", {2, 2, 100, 30}, ink, {2, {10}}, roundedPath, 1, QTransform::fromScale(1.5, 1.5), 1, false},
        {"faded", {2, 2, 100, 30}, primary, {2, {10}}, roundedPath, 1, {}, 0.5, false},
    };
    for (const ShapeCase& c : cases) {
        const auto paintWith = [&c](const std::function<void(QPainter&)>& fill) {
            return shapeTestPaint(c.ratio, [&](QPainter& p) {
                p.setTransform(c.transform);
                p.setOpacity(c.opacity);
                fill(p);
            });
        };
        const QImage expected = paintWith([&c](QPainter& p) { p.fillPath(c.path(c.rect), c.fill); });
        const qint64 copiesBefore = shapeFillCopies();
        for (int pass = 0; pass < 2; ++pass) {
            const QImage drawn = paintWith([&c](QPainter& p) { fillShapeCached(p, c.rect, c.fill, c.kind, c.path); });
            EXPECT_TRUE(drawn == expected) << c.name << ", pass " << pass;
        }
        EXPECT_EQ(shapeFillCopies() - copiesBefore, c.cached ? 2 : 0) << c.name;
    }
}

// A rounded box stroked in parts matches painter.drawRoundedRect with the same pen pixel for
// pixel, whole or half pixel, thin or thick, moved, at twice the density, under the caller's
// clip, and where it is drawn whole (scaled, or too small for its corners).
TEST(ShapeFillTest, StrokesARoundedBoxAsDrawRoundedRectDoes)
{
    const struct
    {
        const char* name;
        QRectF rect;
        double radius;
        double width;
        QColor color;
        double ratio = 1;
        QTransform transform;
        std::optional<QRect> clip;
    } cases[] = {
        {"thin on half pixels", {0.5, 0.5, 419, 79}, 12, 1, QColor(0, 0, 0, 20)},
        {"thick on whole pixels", {1, 1, 418, 78}, 12, 2, QColor(52, 199, 89)},
        {"moved by whole pixels", {0.5, 0.5, 300, 60}, 10, 1, QColor(10, 132, 255), 1, QTransform::fromTranslate(17, 9)},
        {"twice the density", {0.5, 0.5, 200, 40}, 12, 1, QColor(0, 0, 0, 90), 2},
        {"under a clip", {0.5, 0.5, 419, 79}, 12, 2, QColor(10, 132, 255), 1, {}, QRect(5, 3, 200, 40)},
        {"moved by a fraction", {0.5, 0.5, 300, 60}, 10, 1, QColor(10, 132, 255), 1, QTransform::fromTranslate(3.5, 2)},
        {"scaled", {0.5, 0.5, 200, 40}, 10, 1, QColor(0, 0, 0, 90), 1, QTransform::fromScale(1.5, 1.5)},
        {"too small for its corners", {0.5, 0.5, 30, 20}, 12, 1, QColor(0, 0, 0, 90)},
    };
    for (const auto& c : cases) {
        const auto paintWith = [&c](const std::function<void(QPainter&)>& stroke) {
            return shapeTestPaint(c.ratio, [&](QPainter& p) {
                p.setTransform(c.transform);
                if (c.clip)
                    p.setClipRect(*c.clip);
                stroke(p);
            });
        };
        const QImage expected = paintWith([&c](QPainter& p) {
            p.setPen(QPen(c.color, c.width));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(c.rect, c.radius, c.radius);
        });
        const QImage drawn = paintWith([&c](QPainter& p) { strokeRoundedBox(p, c.rect, c.radius, c.width, c.color); });
        EXPECT_TRUE(drawn == expected) << c.name;
    }
}

// Two shapes alike but for their radii, colour or sub-pixel start each get their own drawing.
TEST(ShapeFillTest, ShapesThatDifferAreNotServedFromOneAnother)
{
    const QRectF rect(10, 10, 80, 30);
    const QColor blue(10, 132, 255);
    const auto paintBoth = [&](const ShapeFillKind& first, const ShapeFillKind& second, const QColor& secondFill,
                               const QRectF& secondRect) {
        const auto path = [](double radius) {
            return [radius](const QRectF& r) {
                QPainterPath p;
                p.addRoundedRect(r, radius, radius);
                return p;
            };
        };
        const QImage drawn = shapeTestPaint(1, [&](QPainter& p) {
            fillShapeCached(p, rect, blue, first, path(first.params[0]));
            fillShapeCached(p, secondRect.translated(0, 40), secondFill, second, path(second.params[0]));
        });
        const QImage expected = shapeTestPaint(1, [&](QPainter& p) {
            p.fillPath(path(first.params[0])(rect), blue);
            p.fillPath(path(second.params[0])(secondRect.translated(0, 40)), secondFill);
        });
        return drawn == expected;
    };
    EXPECT_TRUE(paintBoth({7, {4}}, {7, {12}}, blue, rect)) << "radius";
    EXPECT_TRUE(paintBoth({8, {4}}, {8, {4}}, QColor(255, 59, 48), rect)) << "colour";
    EXPECT_TRUE(paintBoth({9, {4}}, {9, {4}}, blue, rect.translated(0.5, 0.25))) << "sub-pixel start";
}

// Box shadows land as their rings filled one by one do, drawn through the kept rings or not:
// smooth, twice (the second copied), at twice the density, and on a painter without smoothing.
TEST(ShapeFillTest, BoxShadowsFillEachRingAsFillPathDoes)
{
    const ShadowList shadows{{QColor(0, 0, 0, 60), QPointF(0, 4), 12, 0}, {QColor(0, 0, 0, 30), QPointF(0, 1), 3, 1}};
    const QRectF box(40.5, 20, 300, 44);
    const double radius = 14;
    for (const double ratio : {1.0, 2.0})
        for (const bool smooth : {true, false}) {
            const auto paintWith = [&](const std::function<void(QPainter&)>& draw) {
                return shapeTestPaint(ratio, [&](QPainter& p) {
                    p.setRenderHint(QPainter::Antialiasing, smooth);
                    draw(p);
                });
            };
            const QImage expected = paintWith([&](QPainter& p) {
                for (const BoxShadow& s : shadows) {
                    const QRectF base = box.translated(s.offset).adjusted(-s.spread, -s.spread, s.spread, s.spread);
                    for (int i = 3; i >= 1; --i) {
                        const double grow = s.blurRadius * i / 6.0;
                        QColor c = s.color;
                        c.setAlphaF(c.alphaF() / 3);
                        QPainterPath path;
                        path.addRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
                        p.fillPath(path, c);
                    }
                }
            });
            const qint64 copiesBefore = shapeFillCopies();
            for (int pass = 0; pass < 2; ++pass) {
                const QImage drawn = paintWith([&](QPainter& p) { paintBoxShadows(p, box, radius, shadows, 3); });
                EXPECT_TRUE(drawn == expected) << "ratio " << ratio << " smooth " << smooth << " pass " << pass;
            }
            // Small enough to keep at one density, and only for a smooth painter.
            if (ratio == 1)
                EXPECT_EQ(shapeFillCopies() > copiesBefore, smooth);
        }
}

// A tall shape drawn once per band of rows comes out pixel for pixel as drawn whole: smooth or
// not, translucent, at twice the density, moved by whole pixels, under the caller's clip (which
// holds again afterwards). A painter moved by a fraction draws once, unclipped.
TEST(ShapeFillTest, TallShapesDrawnInBandsOfRowsMatchTheShapeDrawnWhole)
{
    QPolygonF band;
    for (int day = 0; day <= 60; ++day)
        band << QPointF(10 + day * 4.6, 380 - day * 5.9 + (day % 3) * 0.7);
    band << QPointF(10 + 60 * 4.6, 380) << QPointF(10, 380);
    const struct
    {
        const char* name;
        bool smooth;
        double ratio = 1;
        QTransform transform;
        std::optional<QRect> clip;
        bool inBands = true;
    } cases[] = {
        {"smooth", true},
        {"aliased", false},
        {"twice the density", true, 2},
        {"moved by whole pixels", true, 1, QTransform::fromTranslate(7, -13)},
        {"under a clip", true, 1, {}, QRect(20, 50, 150, 300)},
        {"moved by a fraction", true, 1, QTransform::fromTranslate(0.5, 3), {}, false},
    };
    for (const auto& c : cases) {
        int draws = 0;
        const auto paintWith = [&](bool banded) {
            QImage image = shapeTestBackground(QSize(320, 400), c.ratio);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, c.smooth);
            p.setTransform(c.transform);
            if (c.clip)
                p.setClipRect(*c.clip);
            const auto draw = [&] {
                ++draws;
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(10, 132, 255, 64));
                p.drawPolygon(band);
                p.setPen(QPen(QColor(0, 0, 0, 90), 1));
                p.drawLine(QPointF(140.5, 12), QPointF(140.5, 390));
                p.drawLine(QPointF(203.3, 0), QPointF(203.3, 400));
            };
            if (banded)
                paintInRowBands(p, 0, 400, draw);
            else
                draw();
            // The caller's own clip is back: a line across the whole image is cut by it alone.
            p.setPen(QPen(QColor(255, 59, 48), 2));
            p.drawLine(QPointF(0, 200), QPointF(320, 200));
            p.end();
            return image;
        };
        const QImage expected = paintWith(false);
        draws = 0;
        const QImage drawn = paintWith(true);
        EXPECT_TRUE(drawn == expected) << c.name;
        if (c.inBands)
            EXPECT_GE(draws, 400 * c.ratio / 64) << c.name;
        else
            EXPECT_EQ(draws, 1) << c.name;
    }
}

// The pane border fills its row or column of pixels where that is what the line covers, and
// strokes the line where it is not: either way the pixels are the line's.
TEST(ShapeFillTest, PaneBorderDrawsTheLineItReplaces)
{
    const QColor separator = AppleColors::getSeparator(currentTokens().brightness);
    const QRect rect(6, 4, 300, 40);
    for (const bool smooth : {false, true})
        for (const double dx : {0.0, 7.0, 2.5})
            for (const Qt::Edge edge : {Qt::TopEdge, Qt::BottomEdge, Qt::LeftEdge, Qt::RightEdge}) {
                const auto paintWith = [&](const std::function<void(QPainter&)>& draw) {
                    return shapeTestPaint(1, [&](QPainter& p) {
                        p.setRenderHint(QPainter::Antialiasing, smooth);
                        p.translate(dx, 0);
                        draw(p);
                    });
                };
                const QImage expected = paintWith([&](QPainter& p) {
                    p.setPen(QPen(separator, 1));
                    switch (edge) {
                    case Qt::TopEdge: p.drawLine(rect.topLeft(), rect.topRight()); break;
                    case Qt::BottomEdge: p.drawLine(rect.bottomLeft(), rect.bottomRight()); break;
                    case Qt::LeftEdge: p.drawLine(rect.topLeft(), rect.bottomLeft()); break;
                    case Qt::RightEdge: p.drawLine(rect.topRight(), rect.bottomRight()); break;
                    }
                });
                const QImage drawn = paintWith([&](QPainter& p) { paintPaneBorder(p, rect, edge); });
                EXPECT_TRUE(drawn == expected) << "edge " << int(edge) << " smooth " << smooth << " dx " << dx;
            }
}

// A labelled key painted the plain way: its look's fill and drawText where the key centres it.
class PlainButtonPaint : public QWidget
{
public:
    PlainButtonPaint(QString label, AppButtonVariant variant) : _label(std::move(label)), _variant(variant) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const AppTokens& tokens = currentTokens();
        const AppButtonLook look = AppButton::lookFor(_variant, tokens, false, false);
        const double r = tokens.spacing.buttonBorderRadius;
        const QRectF box = rect();
        if (look.background.alpha() > 0)
            painter.fillPath(appRoundedPath(box, r, r, r, r), look.background);
        const QFont font = AppButton::labelFont(AppButtonSize::md);
        const double width = QFontMetricsF(font).horizontalAdvance(_label);
        painter.setFont(font);
        painter.setPen(look.foreground);
        painter.drawText(QRectF(box.center().x() - width / 2, box.top(), width + 1, box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _label);
    }

private:
    QString _label;
    AppButtonVariant _variant;
};

QImage chromeRender(QWidget& widget)
{
    QImage image = shapeTestBackground(widget.size(), 1);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// A key's label and fill, drawn from its kept line and drawn shape, land as the plain
// fill and drawText do, at its first paint and the next, and after its label changes.
TEST(ShapeFillTest, ButtonPaintsItsLabelAsDrawTextDoes)
{
    for (const AppButtonVariant variant : {AppButtonVariant::primary, AppButtonVariant::ghost}) {
        AppButton button(QStringLiteral("Start a new thread"));
        button.setVariant(variant);
        button.setSize(AppButtonSize::md);
        button.setFullWidth(true);
        button.resize(388, 36);
        for (const QString& label : {QStringLiteral("Start a new thread"), QStringLiteral("Zoë's fjord ffi → 12:05")}) {
            button.setLabel(label);
            PlainButtonPaint plain(label, variant);
            plain.resize(button.QWidget::size());
            const QImage expected = chromeRender(plain);
            for (int pass = 0; pass < 2; ++pass)
                EXPECT_TRUE(chromeRender(button) == expected) << label.toStdString() << ", pass " << pass;
        }
    }
}

} // namespace
} // namespace tolvik
