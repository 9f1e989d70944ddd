#pragma once

#include <QColor>
#include <QWidget>

class QPaintEvent;
class QVariantAnimation;

namespace tolvik {

// The transcript's placeholder while the list has nothing to draw: eight
// bubbles of fixed shares of the window width (at most 320), pulsing between
// two ink steps.
class MessageListSkeleton : public QWidget
{
public:
    static constexpr int kRows = 8;
    static constexpr int kPulseMs = 1100;
    static constexpr int kMaxBubble = 320;

    explicit MessageListSkeleton(QWidget* parent = nullptr);

    static bool ownRow(int row);
    static int lineCount(int row);
    static int bubbleWidth(int row, int windowWidth);
    // The share of the inner width the last line of a row takes; the same at every frame.
    static double lastLineShare(int row);
    // Bubble r's rectangle in the widget at a widget and window width.
    QRect bubbleRect(int row, int windowWidth) const;
    QColor fillAt(double value) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int windowWidth() const;

    double _value = 0;
    QVariantAnimation* _animation = nullptr;
};

} // namespace tolvik
