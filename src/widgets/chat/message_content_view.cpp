#include "widgets/chat/message_content_view.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace tolvik {

MessageContentView::~MessageContentView() = default;

ContentPointerResult MessageContentView::mouseMove(QPoint)
{
    return {};
}

ContentPointerResult MessageContentView::mousePress(QPoint, Qt::MouseButton)
{
    return {};
}

ContentPointerResult MessageContentView::mouseRelease(QPoint, Qt::MouseButton)
{
    return {};
}

void MessageContentView::mouseLeave() {}

QWidget* MessageContentView::childWidget()
{
    return nullptr;
}

void MessageContentView::notifySizeChanged() const
{
    if (_onSizeChanged)
        _onSizeChanged();
}

void MessageContentView::requestUpdate() const
{
    if (_onUpdate)
        _onUpdate();
}

namespace {

// The message's text, wrapped, in the body font: what every content falls back to.
class PlainMessageTextPart final : public MessageContentView
{
public:
    PlainMessageTextPart(QString text, QFont font, QColor color)
        : _text(std::move(text)), _font(std::move(font)), _color(std::move(color))
    {
    }

    QSize layout(int width) override
    {
        _layout = std::make_unique<QTextLayout>(_text, _font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        _layout->setTextOption(option);
        _layout->beginLayout();
        qreal y = 0;
        qreal widest = 0;
        for (QTextLine line = _layout->createLine(); line.isValid(); line = _layout->createLine()) {
            line.setLineWidth(qMax(1, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
            widest = qMax(widest, line.naturalTextWidth());
        }
        _layout->endLayout();
        _size = QSize(qCeil(widest), qCeil(y));
        return _size;
    }

    QSize size() const override { return _size; }

    void paint(QPainter& painter, QPoint origin) const override
    {
        if (!_layout)
            return;
        painter.save();
        painter.setPen(_color);
        _layout->draw(&painter, origin);
        painter.restore();
    }

    QString accessibleText() const override { return _text; }

private:
    QString _text;
    QFont _font;
    QColor _color;
    std::unique_ptr<QTextLayout> _layout;
    QSize _size;
};

} // namespace

std::unique_ptr<MessageContentView> buildMessageContent(const MessageContentInput& input)
{
    return std::make_unique<PlainMessageTextPart>(input.message.content, input.tokens.bodyFont,
                                                  input.tokens.color(ColorRole::TextPrimary));
}

} // namespace tolvik
