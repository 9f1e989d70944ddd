#pragma once

#include "core/layout/chat_transcript_spacing.h"
#include "core/theme/brightness.h"
#include "models/chat/messages/message_row_rules.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace tolvik {

// The frame every transcript row shares, for rows that paint themselves:
// an optional selection column, the 40-point avatar column, the body, run
// margins, and the hover box that bleeds into the side gutters.
struct MessageRowLayout
{
    static constexpr double kAvatarColumn = 40;
    static constexpr double kSelectionColumn = 34;

    // Inputs.
    ChatTranscriptSpacing spacing = ChatTranscriptSpacing::regular();
    bool selectionColumn = false;
    bool startsGroup = false;
    bool tightContinuation = true;
    bool isSelected = false;
    bool noticeAbove = false;
    double padding = 0;

    // The geometry at a row width (the row spans the gutters), for a body of `bodyHeight`.
    struct Frame
    {
        RowMargins margins;
        QRectF selection;  // the checkbox column; empty without one
        QRectF avatar;     // the 40-wide avatar slot
        QRectF decoration; // the body container: highlight and padding live here
        QRectF body;       // where the body is laid out
        QRectF hover;      // the hover box, gutters included
        double height = 0;
    };
    Frame frameAt(double width, double bodyHeight) const;
    // The body's width at a row width.
    double bodyWidthAt(double width) const;

    static void paintHover(QPainter& painter, const Frame& frame, const QColor& color);
    static void paintDecoration(QPainter& painter, const Frame& frame, const QColor& fill);
    // The 22-point checkbox of the selection column.
    static void paintSelectionBox(QPainter& painter, const Frame& frame, bool checked, const QColor& primary,
                                  const QColor& border);
};

// The theme's body font at a pixel size, for the small texts rows paint themselves.
QFont chatRowFont(double pixelSize, bool italic = false);

// The advance of `text` in `font`, remembered: rows measure the same names,
// times and labels again at every bind, and shaping is most of their layout.
double chatTextAdvance(const QFont& font, const QString& text);
// The room `text` takes as painted: its advance, or more where the ink of its
// last letter runs past it (an italic's lean). Marks after it start clear of it.
double chatTextInkWidth(const QFont& font, const QString& text);

// The fill of received mail bubbles: ink 12 over the transcript's background.
QColor chatReceivedBubbleFill(Brightness brightness);

// The width of the transcript column: the declared pane width, else the window's.
double chatColumnWidth(const QWidget* widget);

// The transcript's background colour, which ChatCanvas paints.
QColor chatCanvasColor();

// The transcript's background.
class ChatCanvas : public QWidget
{
public:
    explicit ChatCanvas(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Marks a room pane, so in-app links tapped inside it can open beside the chat.
class ChatPaneHost : public QWidget
{
public:
    explicit ChatPaneHost(QWidget* child, QWidget* parent = nullptr);
    // Whether `widget` sits inside a chat pane.
    static bool encloses(const QWidget* widget);
};

} // namespace tolvik
