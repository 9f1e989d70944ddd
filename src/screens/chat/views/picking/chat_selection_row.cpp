#include "screens/chat/views/picking/chat_selection_row.h"

#include "widgets/chat/transcript/pick_mark.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tolvik {

ChatSelectionRow::ChatSelectionRow(bool selected, std::function<void()> onToggle, QWidget* child, QWidget* parent)
    : QWidget(parent), _onToggle(std::move(onToggle)), _area(new QWidget(this)), _circle(new SelectionCircle(selected)),
      _child(child)
{
    setObjectName(QStringLiteral("chat-selection-row"));
    _area->setObjectName(QStringLiteral("chat-selection-circle-area"));
    auto* areaLayout = new QVBoxLayout(_area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->addStretch(1);
    areaLayout->addWidget(_circle, 0, Qt::AlignHCenter);
    areaLayout->addStretch(1);
    _area->setFixedWidth(_circle->sizeHint().width());
    // The whole column takes taps, not only the circle's pixels.
    _area->setAttribute(Qt::WA_NoMousePropagation);
    _area->installEventFilter(this);
    if (_onToggle) {
        _area->setCursor(Qt::PointingHandCursor);
    } else {
        // Hidden but still laid out (size, state and animation kept).
        auto* hidden = new QGraphicsOpacityEffect(_circle);
        hidden->setOpacity(0);
        _circle->setGraphicsEffect(hidden);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(_area);
    if (_child)
        row->addWidget(_child, 1);
}

void ChatSelectionRow::setSelected(bool selected)
{
    _circle->setSelected(selected);
}

bool ChatSelectionRow::isSelected() const
{
    return _circle->isSelected();
}

bool ChatSelectionRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _area && _onToggle && event->type() == QEvent::MouseButtonPress)
        return true; // the release then comes here too
    if (watched == _area && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && _onToggle && _area->rect().contains(mouse->position().toPoint())) {
            _onToggle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
