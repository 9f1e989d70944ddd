#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QWidget>

#include <functional>

class QPainter;
class QRectF;
class QVBoxLayout;

namespace tolvik {

struct AppTokens;
class OverflowTooltipText;

// The card every connectors page lists its rows in: a settings card with the
// rows at full width and a divider between each two of them.
class ConnectorCard : public QWidget
{
public:
    explicit ConnectorCard(const QList<QWidget*>& rows, QWidget* parent = nullptr);

    // Replaces the rows; the old ones are deleted.
    void setRows(const QList<QWidget*>& rows);
    const QList<QWidget*>& rows() const { return _rows; }
    int dividerCount() const;

private:
    QVBoxLayout* _column;
    QList<QWidget*> _rows;
};

// One row's part of the card's look, for lists that build only the rows on show: the card's
// fill and edge, its rounded corners on the first and last row, the divider above any other.
void paintConnectorCardSlice(QPainter& painter, const QRectF& box, bool first, bool last);

// One line of text cut with an ellipsis, its font and colour read from the
// theme again whenever it changes.
class ConnectorTextLine : public QWidget
{
public:
    using FontFn = std::function<QFont()>;
    using ColorFn = std::function<QColor(const AppTokens&)>;

    ConnectorTextLine(const QString& text, FontFn font, ColorFn color, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setColorFn(ColorFn color);
    QColor textColor() const;

private:
    void restyle();

    FontFn _font;
    ColorFn _color;
    OverflowTooltipText* _line;
};

} // namespace tolvik
