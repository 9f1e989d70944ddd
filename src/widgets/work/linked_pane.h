#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>


class QVBoxLayout;

class QVariantAnimation;

namespace tolvik {

class AppIconButton;
class LinkedFoldRow;

struct LinkedPaneConfig
{
    QString title; // empty: no title row
    QWidget* body = nullptr;
    bool closable = false; // a close control that tells closeRequested
    QString closeLabel = QStringLiteral("Close");
    QString closeKey;
    QList<QWidget*> actions;   // before the close or item controls
    QWidget* footer = nullptr;
    bool scrolls = false;
};

// The frame of a side pane: a title row, the body, an optional footer. Inside
// a linked-column item the title row carries the item's back control and
// "Open full page" instead of the pane's own close.
class LinkedPane : public QWidget
{
    Q_OBJECT

public:
    explicit LinkedPane(LinkedPaneConfig config, QWidget* parent = nullptr);

    // Null without a title.
    QWidget* titleRow() const { return _titleRow; }
    QWidget* body() const { return _body; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* _titleRow = nullptr;
    QWidget* _body = nullptr;
};

// The header control that shows or hides linked work. A badge laid over its
// corner never takes a press.
class LinkedPaneToggle : public QWidget
{
    Q_OBJECT

public:
    explicit LinkedPaneToggle(bool open, QWidget* badge = nullptr, QWidget* parent = nullptr);

    bool isOpen() const { return _open; }
    void setOpen(bool open);
    AppIconButton* button() const { return _button; }
    QWidget* badge() const { return _badge; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void pressed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place();

    bool _open = false;
    AppIconButton* _button = nullptr;
    QPointer<QWidget> _badge;
};

// Rows that fold after the first `limit`, with a fold row to unfold them.
class LinkedRows : public QWidget
{
public:
    explicit LinkedRows(QList<QWidget*> rows, int limit = 5, QWidget* parent = nullptr);

    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);
    // Null while every row fits.
    LinkedFoldRow* foldRow() const { return _fold; }
    int shownCount() const;

private:
    void apply();

    QList<QWidget*> _rows;
    int _limit;
    bool _expanded = false;
    LinkedFoldRow* _fold = nullptr;
};

// "Show N more" / "Show fewer" under folded rows.
class LinkedFoldRow : public QWidget
{
    Q_OBJECT

public:
    LinkedFoldRow(bool expanded, int hiddenCount, QWidget* parent = nullptr);

    void setState(bool expanded, int hiddenCount);
    bool expanded() const { return _expanded; }
    QString text() const;
    // Runs the toggle as a press would.
    void activate();
    // Whether the turn or the hover colour is easing now.
    bool easing() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void toggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool _expanded = false;
    int _hidden = 0;
    bool _hovered = false;
    bool _pressed = false;
    // The quarter turn and the hover colour ease over 150 ms while shown; unseen they jump.
    double _turn = 0;
    double _heat = 0;
    QVariantAnimation* _turnMotion = nullptr;
    QVariantAnimation* _heatMotion = nullptr;

    void ease(QVariantAnimation*& motion, double& value, double target);
    void setHot(bool hot);
};

} // namespace tolvik
