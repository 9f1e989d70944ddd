#pragma once

#include <QLabel>
#include <QString>

class QFontMetricsF;
class QPainter;
class QRectF;

namespace tolvik {

// Tabular figures without a font-feature switch: every digit is drawn
// centred in a cell as wide as the font's widest digit, so a counting time
// keeps its width. Other characters keep their own advance.
qreal tabularFigureCell(const QFontMetricsF& metrics);
qreal tabularFiguresWidth(const QFontMetricsF& metrics, const QString& text);
// Draws `text` in the painter's font and pen, placed in `rect` by `alignment`.
void drawTabularFigures(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text);

// A plain-text label that draws its text in tabular figures (times of
// recordings and audio messages).
class TabularFigureLabel : public QLabel
{
public:
    explicit TabularFigureLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
