#pragma once

#include "models/documents/doc_children.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace tolvik {

// What a child row's leading icon shows: a thread's resolved or open mark (no kind), or a
// mention's kind ("user", "doc"/"document", "task", anything else generic).
struct DocChildIconLook
{
    char32_t glyph = 0;
    QColor color;
};
DocChildIconLook docChildIconLook(bool resolved, const std::optional<QString>& kind);

// The leading icon of one child row.
class DocChildIcon : public QWidget
{
    Q_OBJECT

public:
    DocChildIcon(bool resolved, std::optional<QString> kind, int size, QWidget* parent = nullptr);

    DocChildIconLook look() const { return docChildIconLook(_resolved, _kind); }
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _resolved;
    std::optional<QString> _kind;
    int _size;
};

// One row under a page as the rows draw it: a thread (no kind) or a mention, what a tap opens.
struct DocChildRowLook
{
    QString label;
    bool resolved = false;
    std::optional<QString> kind;
    bool dimmed = false; // drawn at 60 %: a resolved thread
    DocChild opens;

    DocChildIconLook iconLook() const { return docChildIconLook(resolved, kind); }
};

// A page's children as indented rows: first its comment threads (a resolved one dimmed), then
// what it mentions ("@" and the name). "Loading…" with a spinner while loading with nothing to
// show, "No comments or mentions" when there is nothing. A tap tells only the thread's id, or
// only the mention's id and kind.
//
// A page can hang hundreds of rows, so they are painted by this one widget and hit-tested
// rather than made as a widget each. Each row still behaves as a button: hover and press
// highlight it, Tab and the arrows move through the rows, Enter or Space opens one, and screen
// readers meet every row as a button named by its label.
class DocChildRows : public QWidget
{
    Q_OBJECT

public:
    DocChildRows(DocChildren children, bool loading, DocChildVariant variant, double indent, QWidget* parent = nullptr);
    ~DocChildRows() override;

    void setChildren(DocChildren children, bool loading);
    // A cell used again at another depth moves its rows.
    void setIndent(double indent);
    const DocChildren& children() const { return _children; }
    DocChildVariant variant() const { return _variant; }
    // The note shown instead of rows; empty while rows show.
    QString noteText() const;
    // Whether the note carries the spinner.
    bool noteSpins() const;
    // The rows as shown, in order.
    const QList<DocChildRowLook>& rows() const { return _rows; }

    // Where a row, its icon and its label stand in this widget.
    QRect rowRect(int index) const;
    QRect iconRect(int index) const;
    QRectF labelRect(int index) const;
    // The row under a point, else -1.
    int rowAt(QPoint point) const;
    // The row under the pointer, pressed, and holding the keyboard's focus (-1 for none).
    int hoveredRow() const { return _hovered; }
    int pressedRow() const { return _pressed; }
    int focusedRow() const { return _focused; }
    // Opens a row as a click or Enter would. A receiver may delete the rows.
    void activateRow(int index);
    // Gives the keyboard's focus to a row (the ring shows as for a Tab).
    void focusRow(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QString loadingText() { return QStringLiteral("Loading…"); }
    static QString emptyText() { return QStringLiteral("No comments or mentions"); }

Q_SIGNALS:
    void childChosen(const tolvik::DocChild& child);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class DocChildRowsAccessible;

    void rebuild();
    void rebuildNote();
    void setHovered(int index);
    void setFocused(int index, bool ring);
    void updateRow(int index);
    // The screen reader's node of one row, made on first ask.
    unsigned rowAccessibleId(int index) const;
    void dropAccessibleRows();

    DocChildren _children;
    bool _loading = false;
    DocChildVariant _variant;
    double _indent;
    QList<DocChildRowLook> _rows;
    int _hovered = -1;
    int _pressed = -1;
    int _focused = -1;
    bool _focusRing = false;
    bool _ringBeforeDeactivation = false;
    QWidget* _note = nullptr;
    QLabel* _noteLabel = nullptr;
    QWidget* _noteSpinner = nullptr;
    mutable std::vector<unsigned> _accessibleIds;
};

} // namespace tolvik
