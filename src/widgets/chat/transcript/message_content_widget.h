#pragma once

#include "widgets/chat/transcript/message_content_host.h"

#include <QWidget>

#include <memory>

namespace tolvik {

class MessageContentView;

// A painted content part shown as a widget of its own, where a part sits among widgets (prose
// between an agent's step runs). It lays the part out at its width, paints it and hands it the
// mouse; what the part asks the row to keep goes on to `rowHost`.
class MessageContentWidget : public QWidget, private MessageContentHost
{
public:
    // `rowHost` (may be null) outlives the widget.
    MessageContentWidget(std::unique_ptr<MessageContentView> part, MessageContentHost* rowHost = nullptr,
                         QWidget* parent = nullptr);
    ~MessageContentWidget() override;

    MessageContentView* part() const { return _part.get(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void contentSizeChanged() override;
    void contentNeedsPaint() override { update(); }
    void contentExpandedChanged(bool expanded) override;
    // Lays the part out again at the widget's width when a measure at another width was last.
    void layOutAtOwnWidth();

    std::unique_ptr<MessageContentView> _part;
    // The width the part was last laid out at: measuring lays it out too.
    mutable int _laidOutWidth = 0;
    MessageContentHost* _rowHost;
};

} // namespace tolvik
