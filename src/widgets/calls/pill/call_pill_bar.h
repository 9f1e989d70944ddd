#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>


class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

namespace tolvik {

// The glass stadium a minimised call draws in: the heavy glass shadow, the glass fill (Widgets
// has no backdrop blur: the fill's own alpha stands in) with a thin 10 % ink border, and the row
// on top. Tappable, a press released inside tells `tapped` and the pointer is the hand; otherwise
// it shows no tap response.
class CallPillShell : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPaddingX = 12;
    static constexpr int kPaddingY = 6;

    CallPillShell(QWidget* row, bool tappable, QWidget* parent = nullptr);

    QWidget* row() const { return _row; }
    bool tappable() const { return _tappable; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* _row;
    bool _tappable;
    bool _pressed = false;
};

// The one-line minimised call: the live dot, the title over a line of short facts (8 points
// apart), and the trailing buttons at their own size, in a CallPillShell. Title and facts are cut
// with an ellipsis; when tappable a tap outside the trailing buttons tells `tapped`.
class CallPillBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kGap = 8;

    CallPillBar(QWidget* dot, QString title, QStringList facts, QList<QWidget*> trailing, bool tappable = true,
                QWidget* parent = nullptr);

    CallPillShell* shell() const { return _shell; }
    // The texts as drawn at the current width.
    QString shownTitle() const;
    QStringList shownFacts() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Row;
    Row* _row;
    CallPillShell* _shell;
};

} // namespace tolvik
