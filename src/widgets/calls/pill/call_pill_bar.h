#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

namespace tolvik {

// The glass stadium a minimised call draws in: the heavy glass shadow, the glass fill (Widgets
// has no backdrop blur: the fill's own alpha stands in) with a thin 10 % ink border, and the row
// on top. With a tap callback a press released inside runs it and the pointer is the hand; without
// one it shows no tap response.
class CallPillShell : public QWidget
{
public:
    static constexpr int kPaddingX = 12;
    static constexpr int kPaddingY = 6;

    CallPillShell(QWidget* row, std::function<void()> onTap, QWidget* parent = nullptr);

    QWidget* row() const { return _row; }
    bool tappable() const { return static_cast<bool>(_onTap); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* _row;
    std::function<void()> _onTap;
    bool _pressed = false;
};

// The one-line minimised call: the live dot, the title over a line of short facts (8 points
// apart), and the trailing buttons at their own size, in a CallPillShell. Title and facts are cut
// with an ellipsis; a tap outside the trailing buttons runs the tap callback.
class CallPillBar : public QWidget
{
public:
    static constexpr int kGap = 8;

    CallPillBar(QWidget* dot, QString title, QStringList facts, QList<QWidget*> trailing,
                std::function<void()> onTap = {}, QWidget* parent = nullptr);

    CallPillShell* shell() const { return _shell; }
    // The texts as drawn at the current width.
    QString shownTitle() const;
    QStringList shownFacts() const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Row;
    Row* _row;
    CallPillShell* _shell;
};

} // namespace tolvik
