#pragma once

#include "widgets/chat/transcript/message_content_view.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <memory>

namespace tolvik {

// A content part made of an optional painted part on top and a widget under
// it (cards, buttons, chips). The row places the widget; a change of the
// widget's layout lays the row out again.
class WidgetMessageContent : public MessageContentView
{
public:
    // `widget` has no parent yet; the part deletes it unless the row took it.
    WidgetMessageContent(std::unique_ptr<MessageContentView> above, QWidget* widget, int gap);
    ~WidgetMessageContent() override;

    QSize layout(int width) override;
    QSize size() const override { return _size; }
    void paint(QPainter& painter, QPoint origin) const override;
    ContentPointerResult mouseMove(QPoint local) override;
    ContentPointerResult mousePress(QPoint local, Qt::MouseButton button) override;
    ContentPointerResult mouseRelease(QPoint local, Qt::MouseButton button) override;
    void mouseLeave() override;
    QWidget* childWidget() override { return _widget; }
    QRect childRect() const override { return _childRect; }
    QString accessibleText() const override;

    MessageContentView* above() const { return _above.get(); }

protected:
    // The part above grew or shrank: lay out again at the same width.
    void heldPartResized() override;

private:
    class Watcher;

    std::unique_ptr<MessageContentView> _above;
    QPointer<QWidget> _widget;
    std::unique_ptr<Watcher> _watcher;
    int _gap;
    int _width = 0;
    QSize _size;
    QRect _childRect;
};

} // namespace tolvik
