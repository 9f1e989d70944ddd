#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;

namespace tolvik {

class CoarseLongPress;
class EntityHoverPreview;

// Whether a tree row's hover controls wait for the pointer: true on desktop widths.
bool entityTreeControlsWaitForHover(const QWidget* context);

// The expand/collapse chevron of a tree row; an empty box of the same width
// for a node without children, so titles stay aligned.
class DisclosureCaret : public AppInteraction
{
    Q_OBJECT

public:
    explicit DisclosureCaret(QWidget* parent = nullptr);

    void setHasChildren(bool hasChildren);
    void setExpanded(bool expanded);
    void setTitle(const QString& title);
    void setRowHovered(bool rowHovered);

    bool hasChildren() const { return _hasChildren; }
    bool expanded() const { return _expanded; }
    // 16 on desktop widths, 32 on narrower ones.
    int boxWidth() const;
    QColor glyphColor() const;

Q_SIGNALS:
    // A tap on the caret of a node with children.
    void toggleRequested();

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }
    std::optional<Qt::CursorShape> disabledCursor() const override { return std::nullopt; }

private:
    void refreshLabel();

    bool _hasChildren = false;
    bool _expanded = false;
    bool _rowHovered = false;
    QString _title;
};

// One line of text that fades out over its last 40 points instead of ending in an ellipsis.
class FadingLabel : public QWidget
{
public:
    explicit FadingLabel(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return _title; }
    void setColor(const QColor& color);
    QColor color() const { return _color; }
    QFont textFont() const;

    // Where the fade starts, as a fraction of the width: (width - 40) / width,
    // or 0 for a label no wider than 40 (it fades over its whole width).
    static double fadeStop(double width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _title;
    QColor _color;
};

// Shows its child, or keeps the child's place while it is transparent and
// ignores the pointer. No animation.
class RevealOnHover : public QWidget
{
public:
    explicit RevealOnHover(QWidget* child, QWidget* parent = nullptr);

    void setRevealed(bool visible);
    bool isRevealed() const { return _revealed; }
    QWidget* child() const { return _child; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> _child;
    QGraphicsOpacityEffect* _effect;
    bool _revealed = true;
};

// A node of the sidebars' work trees: indent by depth, caret, leading mark,
// optional lock, fading title, trailing parts and hover controls.
class EntityTreeRow : public AppInteraction
{
    Q_OBJECT

public:
    explicit EntityTreeRow(QWidget* parent = nullptr);
    ~EntityTreeRow() override;

    void setDepth(int depth);
    void setTitle(const QString& title);
    // The row takes ownership of the widgets it is given.
    void setLeading(QWidget* leading);
    void setPrivate(bool isPrivate);
    void setSelected(bool selected);
    void setExpanded(bool expanded);
    void setHasChildren(bool hasChildren);
    void setDimmed(bool dimmed);
    // Touch and pen only; told by longPressed().
    void setLongPressEnabled(bool enabled);
    // Shows the built card beside the row after the mouse rests on it.
    void setPreviewBuilder(std::function<QWidget*(QWidget* context)> previewBuilder);
    EntityHoverPreview* hoverPreview() const { return _preview; }
    void setLabel(QWidget* label);
    void setTrailingStatus(QWidget* trailingStatus);
    void setTrailing(QWidget* trailing);
    void setChildComposer(QWidget* composer);
    // Called with whether the row is hovered or keyboard-focused, again whenever that changes.
    void setControlBuilder(std::function<QWidget*(bool active)> controlBuilder);

    int depth() const { return _depth; }
    bool isHovered() const { return _hovered; }
    bool isDesktop() const;
    bool hasHoverControls() const;
    // Hover controls are shown: always on narrow windows, else while hovered or focused.
    bool hoverControlsVisible() const;
    // Hover controls take their own place in the row rather than lying over the title.
    bool hoverControlsInline() const;
    QColor titleColor() const;
    QColor backgroundFill() const;

    DisclosureCaret* caret() const { return _caret; }
    FadingLabel* fadingLabel() const { return _fading; }
    QWidget* titleArea() const;
    // The composer's wrapper; null without a composer.
    RevealOnHover* composerReveal() const { return _composer; }
    QWidget* builtControl() const { return _built; }

Q_SIGNALS:
    // A double click; while nothing listens it counts as another tap.
    void doubleTapped();
    // The secondary button went down (the context menu's moment).
    void secondaryTapped(const QPoint& globalPos);
    // The caret asks to expand or collapse the node.
    void expandToggled();
    // A touch or pen long press, at its global position.
    void longPressed(QPointF globalPos);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }
    std::optional<Qt::CursorShape> disabledCursor() const override { return std::nullopt; }

    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool active() const;
    void adopt(QWidget*& slot, QWidget* widget);
    void rebuildControl();
    void refresh();
    void relayout();

    int _depth = 0;
    bool _private = false;
    bool _selected = false;
    bool _dimmed = false;
    bool _hovered = false;
    bool _lastActive = false;
    std::function<QWidget*(bool)> _controlBuilder;
    DisclosureCaret* _caret;
    FadingLabel* _fading;
    QWidget* _leading = nullptr;
    QWidget* _lock = nullptr;
    QWidget* _label = nullptr;
    QWidget* _trailingStatus = nullptr;
    QWidget* _trailing = nullptr;
    RevealOnHover* _composer = nullptr;
    QWidget* _built = nullptr;
    QGraphicsOpacityEffect* _dimEffect = nullptr;
    CoarseLongPress* _longPress = nullptr;
    EntityHoverPreview* _preview = nullptr;
};

// A collapsible group heading of a tree: chevron, icon, label and count;
// tapped() asks to fold or unfold.
class EntityTreeGroupHeader : public AppInteraction
{
public:
    EntityTreeGroupHeader(const QString& label, QWidget* icon, int count, bool collapsed, QWidget* parent = nullptr);

    void setCollapsed(bool collapsed);
    void setCount(int count);
    bool collapsed() const { return _collapsed; }
    bool isHovered() const { return _hovered; }
    QString countText() const { return QString::number(_count); }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString _label;
    QWidget* _icon;
    int _count;
    bool _collapsed;
    bool _hovered = false;
};

// The placeholder under a node without children, aligned with the titles of rows at that depth.
class EntityTreeEmptyRow : public QWidget
{
public:
    EntityTreeEmptyRow(int depth, const QString& message, QWidget* parent = nullptr);
    // 12 x depth + 48.
    int leftPadding() const { return 12 * _depth + 48; }
    QString message() const { return _message; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _depth;
    QString _message;
};

} // namespace tolvik
