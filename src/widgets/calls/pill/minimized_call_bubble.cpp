#include "widgets/calls/pill/minimized_call_bubble.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/pill/call_pill_bar.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

// Draws its widget scaled about the centre; Widgets have no scale transform of their own.
class BubbleScaleEffect final : public QGraphicsEffect
{
public:
    explicit BubbleScaleEffect(QObject* parent) : QGraphicsEffect(parent) {}

    void setScale(double scale)
    {
        if (scale == _scale)
            return;
        _scale = scale;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        if (_scale >= 1.0) {
            drawSource(painter);
            return;
        }
        if (_scale <= 0.0)
            return;
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset);
        painter->save();
        painter->setWorldTransform(QTransform());
        const QPointF centre = QRectF(offset, pixmap.deviceIndependentSize()).center();
        painter->translate(centre);
        painter->scale(_scale, _scale);
        painter->translate(-centre);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double _scale = 0.0;
};

double bubbleEaseOut(double t)
{
    const double rest = 1.0 - std::clamp(t, 0.0, 1.0);
    return 1.0 - rest * rest * rest;
}

QStringList bubbleFacts(const MinimizedCallBubbleInputs& inputs)
{
    QStringList facts;
    // First, so a narrow pill cuts the clock rather than the news.
    if (inputs.reconnecting)
        facts << QStringLiteral("Reconnecting...");
    facts << inputs.callDuration;
    // Nobody counted yet: the caller alone.
    facts << participantCountLabel(inputs.participantCount.value_or(1));
    if (inputs.muted)
        facts << QStringLiteral("Muted");
    return facts;
}

} // namespace

MinimizedCallBubble::MinimizedCallBubble(MinimizedCallBubbleInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _appear([this] {
          if (auto* effect = dynamic_cast<BubbleScaleEffect*>(graphicsEffect()))
              effect->setScale(scale());
          if (!_appear.isRunning())
              setGraphicsEffect(nullptr); // at full size it draws as itself
      })
{
    setObjectName(QStringLiteral("minimizedCallBubble"));
    setAttribute(Qt::WA_TranslucentBackground);
    setGraphicsEffect(new BubbleScaleEffect(this));
    rebuild();
    // Inserted: the scale runs forward at once.
    _appear.animateTo(1.0, kAppearMs);
}

MinimizedCallBubble::~MinimizedCallBubble() = default;

double MinimizedCallBubble::scale() const
{
    return bubbleEaseOut(_appear.value());
}

void MinimizedCallBubble::finishAppearing()
{
    _appear.jumpTo(1.0);
    setGraphicsEffect(nullptr);
}

void MinimizedCallBubble::setInputs(MinimizedCallBubbleInputs inputs)
{
    _inputs = std::move(inputs);
    rebuild();
}

void MinimizedCallBubble::rebuild()
{
    const QString title = _inputs.chatName.isEmpty() ? QStringLiteral("Call") : _inputs.chatName;
    const QStringList facts = bubbleFacts(_inputs);
    const QString signature = title + QChar(0x1F) + facts.join(QChar(0x1F))
        + (_inputs.callType == CallType::video ? QStringLiteral("v") : QStringLiteral("a"));
    // Only a change of what is drawn makes the bar again.
    if (_bar && signature == _shownSignature)
        return;
    _shownSignature = signature;
    if (_bar) {
        // Later: a press of its own buttons may be what changed the inputs.
        _bar->hide();
        _bar->setParent(nullptr);
        _bar->deleteLater();
    }
    const AppTokens& tokens = currentTokens();
    _expand = new CallControlButton(0xE113, CallControlTone::off, QStringLiteral("Expand call"), 40, 18);
    _end = new CallControlButton(0xE138, CallControlTone::end, QStringLiteral("End call"), 40, 18);
    _expand->setObjectName(QStringLiteral("minimizedCallExpand"));
    _end->setObjectName(QStringLiteral("minimizedCallEnd"));
    connect(_expand, &CallControlButton::tapped, this, &MinimizedCallBubble::tapped);
    connect(_end, &CallControlButton::tapped, this, &MinimizedCallBubble::endRequested);
    _bar = new CallPillBar(new PulseDot(tokens.colors.success, true), title, facts, {_expand, _end}, true, this);
    connect(_bar, &CallPillBar::tapped, this, &MinimizedCallBubble::tapped);
    _bar->setGeometry(rect());
    _bar->show();
    updateGeometry();
}

QSize MinimizedCallBubble::sizeHint() const
{
    return _bar ? _bar->sizeHint() : QSize();
}

QSize MinimizedCallBubble::minimumSizeHint() const
{
    return _bar ? _bar->minimumSizeHint() : QSize();
}

void MinimizedCallBubble::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_bar)
        _bar->setGeometry(rect());
}

} // namespace tolvik
