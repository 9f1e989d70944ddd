#include "widgets/ui/controls/app_empty_state.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace tolvik {
namespace empty_state_detail {

class EmptyStateIcon : public QWidget
{
public:
    EmptyStateIcon(char32_t glyph, bool circled) : _glyph(glyph), _circled(circled)
    {
        setObjectName(QStringLiteral("app-empty-state-icon"));
        setFixedSize(circled ? QSize(48, 48) : QSize(32, 32));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_circled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(5));
            painter.drawEllipse(QRectF(rect()));
            paintAppGlyph(painter, rect(), _glyph, 20, tokens.ink(20));
        } else {
            paintAppGlyph(painter, rect(), _glyph, 32, tokens.ink(15));
        }
    }

private:
    char32_t _glyph;
    bool _circled;
};

void emptyStateColour(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

} // namespace empty_state_detail

QMargins AppEmptyState::paddingFor(AppEmptyStateVariant variant)
{
    switch (variant) {
    case AppEmptyStateVariant::list: return {0, 80, 0, 80};
    case AppEmptyStateVariant::compact: return {0, 48, 0, 48};
    case AppEmptyStateVariant::panel: return {24, 0, 24, 0};
    }
    return {};
}

AppEmptyState::AppEmptyState(const QString& title, AppEmptyStateVariant variant, QWidget* parent)
    : QWidget(parent), _variant(variant), _column(new QWidget), _title(new QLabel(title)), _message(new QLabel)
{
    setObjectName(QStringLiteral("app-empty-state"));
    // Owned by the column from the start: a message set before the state is
    // placed must not show as a window of its own (it would take the focus),
    // and one never set still goes with the state.
    _column->setParent(this);
    _title->setParent(_column);
    _message->setParent(_column);
    // A text set on a label later asks the column for a new layout: the state follows it.
    _column->installEventFilter(this);
    _title->setObjectName(QStringLiteral("app-empty-state-title"));
    _message->setObjectName(QStringLiteral("app-empty-state-message"));
    for (QLabel* l : {_title, _message}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignHCenter);
        l->setWordWrap(true);
    }
    _title->setAccessibleName(title);
    _message->hide();
    onThemeChange(this, [this] { restyle(); });
    rebuild();
    restyle();
}

void AppEmptyState::setMessage(const QString& message)
{
    _message->setText(message);
    _message->setVisible(!message.isEmpty());
    restyle();
    rebuild();
}

void AppEmptyState::setIcon(char32_t glyph, bool circled)
{
    _glyph = glyph;
    _circled = circled;
    delete _icon;
    _icon = glyph ? new empty_state_detail::EmptyStateIcon(glyph, circled) : nullptr;
    rebuild();
}

void AppEmptyState::setAction(QWidget* action)
{
    if (_action && _action != action)
        delete _action;
    _action = action;
    rebuild();
}

void AppEmptyState::rebuild()
{
    // The parts are placed by hand (arrange): the column has no layout of its own.
    if (_icon && _icon->parentWidget() != _column)
        _icon->setParent(_column);
    if (_action && _action->parentWidget() != _column)
        _action->setParent(_column);
    if (_icon)
        _icon->show();
    if (_action)
        _action->show();
    updateGeometry();
    arrange();
}

void AppEmptyState::restyle()
{
    const AppTokens& tokens = currentTokens();
    _title->setFont(AppleTypography::bodyStyle().toFont());
    empty_state_detail::emptyStateColour(_title, tokens.ink(40));
    _message->setFont(AppleTypography::captionStyle().toFont());
    empty_state_detail::emptyStateColour(_message, tokens.ink(25));
    if (_icon)
        _icon->update();
    updateGeometry();
    arrange();
}

namespace empty_state_detail {

constexpr int kMessageWidth = 320;

// The width of a text on one line, with a pixel to spare so that it does not wrap.
int oneLineWidth(const QLabel* label)
{
    return QFontMetrics(label->font()).horizontalAdvance(label->text()) + 2;
}

int labelHeight(const QLabel* label, int width)
{
    const int height = label->heightForWidth(width);
    return height >= 0 ? height : label->sizeHint().height();
}

// The action's wanted size within its own limits, as a layout would give it.
QSize actionHint(const QWidget* action)
{
    const QSize hint = action->sizeHint().isValid() ? action->sizeHint() : action->size();
    return hint.expandedTo(action->minimumSize()).boundedTo(action->maximumSize());
}

int actionMinimumWidth(const QWidget* action)
{
    const int width = action->minimumWidth() > 0 ? action->minimumWidth() : action->minimumSizeHint().width();
    return std::min(std::max(width, 0), action->maximumWidth());
}

} // namespace empty_state_detail

int AppEmptyState::naturalColumnWidth() const
{
    namespace ed = empty_state_detail;
    int width = ed::oneLineWidth(_title);
    if (_icon)
        width = std::max(width, _icon->width());
    if (!_message->isHidden())
        width = std::max(width, std::min(ed::kMessageWidth, ed::oneLineWidth(_message)));
    if (_action)
        width = std::max(width, empty_state_detail::actionHint(_action).width());
    return width;
}

AppEmptyState::Placement AppEmptyState::place(int width) const
{
    namespace ed = empty_state_detail;
    const QMargins pad = paddingFor(_variant);
    Placement placed;
    const int column = std::max(1, std::min(width - pad.left() - pad.right(), naturalColumnWidth()));
    placed.columnWidth = column;
    int y = 0;
    if (_icon) {
        placed.icon = QRect((column - _icon->width()) / 2, y, _icon->width(), _icon->height());
        y += _icon->height() + 12;
    }
    const int titleHeight = ed::labelHeight(_title, column);
    placed.title = QRect(0, y, column, titleHeight);
    y += titleHeight;
    if (!_message->isHidden()) {
        y += 4;
        const int messageWidth = std::min(column, ed::kMessageWidth);
        const int messageHeight = ed::labelHeight(_message, messageWidth);
        placed.message = QRect((column - messageWidth) / 2, y, messageWidth, messageHeight);
        y += messageHeight;
    }
    if (_action) {
        y += 16;
        const QSize hint = empty_state_detail::actionHint(_action);
        const int actionWidth = std::max(empty_state_detail::actionMinimumWidth(_action), std::min(hint.width(), column));
        const int actionHeight = _action->hasHeightForWidth() ? _action->heightForWidth(actionWidth) : hint.height();
        placed.action = QRect((column - actionWidth) / 2, y, actionWidth, actionHeight);
        y += actionHeight;
    }
    placed.height = y;
    return placed;
}

int AppEmptyState::heightForWidth(int width) const
{
    const QMargins pad = paddingFor(_variant);
    return pad.top() + place(width).height + pad.bottom();
}

QSize AppEmptyState::sizeHint() const
{
    const QMargins pad = paddingFor(_variant);
    const int width = pad.left() + naturalColumnWidth() + pad.right();
    return {width, heightForWidth(width)};
}

QSize AppEmptyState::minimumSizeHint() const
{
    // As narrow as its widest unbreakable part; the height is asked for per width.
    const QMargins pad = paddingFor(_variant);
    int narrowest = _icon ? _icon->width() : 0;
    if (_action)
        narrowest = std::max(narrowest, empty_state_detail::actionMinimumWidth(_action));
    return {pad.left() + narrowest + pad.right(), sizeHint().height()};
}

void AppEmptyState::arrange()
{
    const QMargins pad = paddingFor(_variant);
    const Placement placed = place(width());
    const int available = width() - pad.left() - pad.right();
    _column->setGeometry(pad.left() + std::max(0, (available - placed.columnWidth) / 2), pad.top(), placed.columnWidth,
                         placed.height);
    if (_icon)
        _icon->move(placed.icon.topLeft());
    _title->setGeometry(placed.title);
    if (!_message->isHidden())
        _message->setGeometry(placed.message);
    if (_action)
        _action->setGeometry(placed.action);
}

bool AppEmptyState::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest)
        arrange();
    return QWidget::event(event);
}

bool AppEmptyState::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _column && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange();
    }
    return QWidget::eventFilter(watched, event);
}

void AppEmptyState::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

AppEmptyState* makeNotLoadedOfflineState(const QString& what, AppEmptyStateVariant variant, QWidget* parent)
{
    auto* state = new AppEmptyState(QStringLiteral("You're offline"), variant, parent);
    state->setObjectName(QStringLiteral("notLoadedOffline"));
    state->setMessage(QStringLiteral("The %1 can't show until this computer is back online. They load by themselves then.")
                          .arg(what));
    return state;
}

} // namespace tolvik
