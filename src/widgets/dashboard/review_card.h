#pragma once

#include "models/tasks/records/new_task.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tolvik {

class AnchoredMenu;

// One detail chip of a review card: a glyph and a short text in the chip's colour, read from
// the theme at each paint.
struct ReviewChip
{
    enum class Tone { status, warning, primary, secondaryText, knowledge };
    QString name; // "status", "priority", "due", "knowledge", "mission"
    char32_t glyph = 0;
    QString text;
    Tone tone = Tone::secondaryText;
    TaskStatus status = TaskStatus::backlog; // for Tone::status
    bool operator==(const ReviewChip&) const = default;
};

// What a review card shows.
struct ReviewCardView
{
    bool assistantMade = false; // "AI Task", else "Task"
    QString timeText;           // the creation time, "3:07 PM"
    QString title;
    QString description;
    QList<ReviewChip> chips;
    bool operator==(const ReviewCardView&) const = default;
};

// A task's card on the review page, painted in one piece. A tap opens the task (tapped). Dragged
// or scrolled sideways it uncovers "Keep" (to the right) or "Delete" (to the left); let go past
// the threshold it asks for that (keepRequested, deleteRequested) and springs back. The same two
// are in its context menu and on keys: Alt+Right keeps, Alt+Left and Delete delete.
class ReviewCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPadding = 14;
    static constexpr int kInset = 16;       // the card's side margins in its row
    static constexpr int kSwipeThreshold = 96;

    explicit ReviewCard(QWidget* parent = nullptr);
    ~ReviewCard() override;

    void bind(const ReviewCardView& view);
    const ReviewCardView& view() const { return _view; }
    // The sideways offset of a drag under way (positive: toward "Keep").
    double swipeOffset() const { return _offset; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The same as a drag let go `distance` points sideways (tests, the tour).
    void swipeBy(double distance);
    // Opens the context menu at the card's centre.
    void openActionsMenu();
    AnchoredMenu* actionsMenu() const;

Q_SIGNALS:
    void tapped();
    void keepRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Layout;
    Layout layoutFor(int width) const;
    void release();
    void ensureMenu();

    ReviewCardView _view;
    double _offset = 0;
    QPointF _pressAt;
    bool _pressed = false;
    bool _dragging = false;
    double _wheel = 0;
    quint64 _wheelAt = 0;
    QPointer<AnchoredMenu> _menu;
};

// The day header above a day's first card: "Today", "Yesterday", "Monday, Mar 3".
class ReviewDayHeader : public QWidget
{
    Q_OBJECT

public:
    explicit ReviewDayHeader(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

} // namespace tolvik
