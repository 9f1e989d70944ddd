#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;
class QRectF;

#include <array>
#include <optional>

namespace tolvik {

enum class SectionLabelDensity { panel, sidebar };

// Draws one line of text in its own direction, whatever the window's: a Hebrew or Arabic title
// flows from the right, so one cut short ends in its ellipsis at the left. `alignment` is visual
// (left means left for every text). `paragraph` names the text whose direction counts when the
// line is a part of a longer one.
void drawTextInItsDirection(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment alignment,
                            const QString* paragraph = nullptr);

// The upper-case caption above a group of rows; read by screen readers in its
// own case and marked as a heading.
class SectionLabel : public QWidget
{
    Q_OBJECT

public:
    explicit SectionLabel(const QString& text, SectionLabelDensity density = SectionLabelDensity::panel,
                          std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    QString text() const { return _text; }
    // What is drawn: the text in upper case.
    QString displayText() const { return _text.toUpper(); }
    // 10 for sidebars, 12 for panels, weight 600, letter spacing 5 % of the size.
    QFont labelFont() const;
    QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    SectionLabelDensity _density;
    std::optional<QColor> _color;
};

// One-line (or few-line) text that gets a tooltip only when it is cut off.
class OverflowTooltipText : public QWidget
{
public:
    OverflowTooltipText(const QString& text, const QFont& font, int maxLines, const QString& tooltip,
                        QWidget* parent = nullptr);

    void setText(const QString& text);
    // The text and the tooltip it shows when cut off, at once.
    void setText(const QString& text, const QString& tooltip);
    QString text() const { return _text; }
    void setColor(const QColor& color);
    // Whether the text needs more than maxLines lines at the given width.
    bool overflowsAt(double width) const;
    bool isCutOff() const { return _cutOff; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTooltip();
    // Lines the text takes at `width`, counted no further than one past maxLines (all that
    // heightForWidth and the cut-off test need). Layouts ask the same few widths many times a
    // pass, so the last ones asked are kept until the text changes.
    int linesAt(double width) const;
    bool fitsOnOneLine(double width) const;

    QString _text;
    QFont _font;
    int _maxLines;
    QString _tooltip;
    QColor _color;
    bool _cutOff = false;
    struct LinesAtWidth
    {
        double width = -1;
        int lines = 0;
    };
    mutable std::array<LinesAtWidth, 4> _linesCache{};
    mutable std::size_t _linesCacheNext = 0;
    mutable double _lineSpacing = -1;
    mutable std::optional<QSize> _hint; // of the text as it is
    mutable int _breaks = -1;          // whether the text holds a line break; -1: not looked yet
};

} // namespace tolvik
