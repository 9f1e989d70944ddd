#pragma once

#include "widgets/layout/shell_icon_button.h"

#include <QFont>
#include <QList>
#include <QWidget>

namespace tolvik {

class WindowCornerClearance;

// Body text, semibold, line height 1.25: the title of every panel header.
QFont panelTitleFont();
QColor panelTitleColor();
// The band colour of headers and sub-bars.
QColor panelBandColor();
// The room header's surface. The phone layout fills its top inset with it
// above an open room, so the header reaches the window's top edge.
QColor roomHeaderColor();

struct PanelHeaderConfig
{
    QString title;
    QWidget* leading = nullptr;
    QWidget* afterTitle = nullptr;
    QList<QWidget*> actions;
    // When given it is the whole content; the fields above are ignored.
    QWidget* customRow = nullptr;
    bool transparent = false;
};

// The 48-point header band of a column or side panel, kept clear of the
// window's corner buttons (column inset 16, its padding).
class PanelHeader : public QWidget
{
public:
    static constexpr int kHeight = 48;
    // The most of the title's width the actions never take.
    static constexpr int kTitleKeptWidth = 120;

    explicit PanelHeader(PanelHeaderConfig config, QWidget* parent = nullptr);

    WindowCornerClearance* clearance() const { return _clearance; }
    bool transparent() const { return _transparent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WindowCornerClearance* _clearance = nullptr;
    bool _transparent;
};

// A 44-point band under a header for a row of secondary controls.
class PanelSubBar : public QWidget
{
public:
    static constexpr int kHeight = 44;
    explicit PanelSubBar(QWidget* child, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class PanelBackButton : public ShellIconButton
{
public:
    explicit PanelBackButton(const QString& label, QWidget* parent = nullptr);
};

class PanelCloseButton : public ShellIconButton
{
    Q_OBJECT

public:
    explicit PanelCloseButton(const QString& label, QWidget* parent = nullptr);
};

// The muted caption after a title; takes no room on windows under 640 points.
class PanelCaption : public QWidget
{
public:
    explicit PanelCaption(const QString& text, QWidget* parent = nullptr);
    QString text() const { return _text; }
    bool shown() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

// Draws the pane border (the separator at hairline width) along one edge.
void paintPaneBorder(QPainter& painter, const QRect& rect, Qt::Edge edge);

} // namespace tolvik
