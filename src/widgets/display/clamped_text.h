#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTextLayout;

namespace tolvik {

// Plain text wrapped to at most `maxLines` lines, the last one cut with an
// ellipsis when more would be needed.
class ClampedText : public QWidget
{
    Q_OBJECT

public:
    ClampedText(const QString& text, std::function<QFont()> font, std::function<QColor()> color, int maxLines,
                QWidget* parent = nullptr);

    ~ClampedText() override;

    // Shows another text (a recycled card rebound to another file).
    void setText(const QString& text);
    void setMaxLines(int maxLines);
    int maxLines() const { return _maxLines; }
    QString text() const { return _text; }
    // The lines drawn at `width`.
    QStringList linesAt(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // One line is one line at any width: only a wrapping text makes layouts ask per width.
    bool hasHeightForWidth() const override { return _maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Layouts repeat: box layouts ask heights at several widths per pass and painting asks again.
    struct LineCache
    {
        int width = -1;
        int maxLines = 0;
        QFont font;
        QStringList lines;
    };
    QStringList computeLines(int width, const QFont& font) const;
    // Texts with colour emoji measure and draw them from the emoji cache: Qt
    // decodes the colour glyph's image at every shaping.
    QStringList computeEmojiLines(int width, const QFont& font) const;
    bool _hasEmoji = false;
    // The lines last painted, shaped once: a repaint at the same width and font draws them again.
    struct PaintedLines
    {
        int width = -1;
        int maxLines = 0;
        int dpi = 0;
        QFont font;
        QStringList lines;
        // Null where the painter draws the line itself.
        std::vector<std::unique_ptr<QTextLayout>> layouts;
    };
    const PaintedLines& paintedLines(int width, const QFont& font, int dpi);
    void forgetLayouts();
    PaintedLines _painted;

    QString _text;
    std::function<QFont()> _font;
    std::function<QColor()> _color;
    int _maxLines;
    void applySizePolicy();

    mutable LineCache _cache[4];
    mutable int _cacheNext = 0;
    mutable QFont _advanceFont;
    mutable int _advance = -1;
};

} // namespace tolvik
