#include "widgets/tasks/sections/task_entity_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace task_entity_row_detail {

constexpr int kPadX = 8;
constexpr int kPadY = 6;
constexpr int kLeading = 28;
constexpr int kLeadingGap = 10;
constexpr int kControl = 24;
constexpr int kGap = 6;
constexpr double kSpinner = 14;

QFont titleFont(double size)
{
    return AppleTypography::role(AppleTypography::semibold(), size).toFont();
}

QFont captionFont()
{
    return AppleTypography::role(AppleTypography::regular(), AppFontSizes::caption()).toFont();
}

QFont smallFont(int weight = AppleTypography::regular())
{
    return AppleTypography::role(weight, AppFontSizes::micro()).toFont();
}

int lineHeight(const QFont& font)
{
    return int(std::ceil(QFontMetricsF(font).height()));
}

int textWidth(const QFont& font, const QString& text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QColor faded(QColor color, double amount)
{
    color.setAlphaF(float(color.alphaF() * amount));
    return color;
}

void drawElided(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, align, QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
}

} // namespace task_entity_row_detail

bool pointerCanHover()
{
    const QList<const QInputDevice*> devices = QInputDevice::devices();
    return std::any_of(devices.begin(), devices.end(), [](const QInputDevice* device) {
        return device->type() == QInputDevice::DeviceType::Mouse
               || device->type() == QInputDevice::DeviceType::TouchPad;
    });
}

// --- TaskRowControl

TaskRowControl::TaskRowControl(char32_t icon, const QString& label, QWidget* parent)
    : AppInteraction(parent), _icon(icon), _label(label), _shown([this] { update(); }),
      _spin(std::make_unique<SpinnerRotation>(this))
{
    setObjectName(QStringLiteral("taskRowControl"));
    setFocusPolicy(Qt::TabFocus);
    refresh();
    _shown.jumpTo(isShown() ? 1.0 : 0.0);
}

TaskRowControl::~TaskRowControl() = default;

void TaskRowControl::setLabel(const QString& label)
{
    if (_label == label)
        return;
    _label = label;
    refresh();
}

void TaskRowControl::setRevealed(bool revealed)
{
    if (_revealed == revealed)
        return;
    _revealed = revealed;
    refresh();
}

void TaskRowControl::setRestingInk(int step)
{
    _restingInk = step;
    update();
}

void TaskRowControl::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    refresh();
}

void TaskRowControl::setTappable(bool tappable)
{
    if (_tappable == tappable)
        return;
    _tappable = tappable;
    refresh();
}

void TaskRowControl::setHoverAvailable(std::optional<bool> available)
{
    _hoverAvailable = available;
    refresh();
}

bool TaskRowControl::isShown() const
{
    const bool hoverHides = _hoverAvailable.value_or(pointerCanHover()) && isDesktopWidth(this);
    return !hoverHides || _revealed || state().focused;
}

void TaskRowControl::refresh()
{
    setToolTip(_label);
    setAccessibleName(_label);
    setTapAvailable(_tappable);
    const bool shown = isShown();
    // A hidden control is not there for the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (shown != (_shown.target() > 0.5))
        _shown.animateTo(shown ? 1.0 : 0.0, currentTokens().motion.fastMs);
    if (_busy)
        _spin->start();
    else
        _spin->stop();
    update();
}

bool TaskRowControl::eventFilter(QObject* watched, QEvent* event)
{
    // The window's width decides whether hover hides the control.
    if (watched == _watchedWindow && event->type() == QEvent::Resize)
        refresh();
    return AppInteraction::eventFilter(watched, event);
}

void TaskRowControl::focusInEvent(QFocusEvent* event)
{
    AppInteraction::focusInEvent(event);
    refresh();
}

void TaskRowControl::focusOutEvent(QFocusEvent* event)
{
    AppInteraction::focusOutEvent(event);
    refresh();
}

void TaskRowControl::showEvent(QShowEvent* event)
{
    AppInteraction::showEvent(event);
    followWindowEvents(this, _watchedWindow);
    refresh();
    _shown.jumpTo(isShown() ? 1.0 : 0.0);
}

QSize TaskRowControl::contentSize() const
{
    return QSize(task_entity_row_detail::kControl, task_entity_row_detail::kControl);
}

void TaskRowControl::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    if (state.hot() || state.focused) {
        QPainterPath path;
        path.addRoundedRect(box, tokens.radii.small, tokens.radii.small);
        painter.fillPath(path, tokens.ink(10));
    }
    const QColor ink = tokens.ink(state.hot() ? 60 : _restingInk);
    if (_busy)
        paintAppGlyph(painter, box, glyphs::kLoader, 12, ink, _spin->degrees());
    else
        paintAppGlyph(painter, box, _icon, 14, ink);
}

// --- TaskEntityRow

TaskEntityRow::TaskEntityRow(TaskEntityRowInputs inputs, QWidget* parent)
    : QWidget(parent), _highlight([this] { update(); }), _spin(std::make_unique<SpinnerRotation>(this))
{
    setObjectName(QStringLiteral("taskEntityRow"));
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setInputs(std::move(inputs));
}

TaskEntityRow::~TaskEntityRow() = default;

void TaskEntityRow::setInputs(TaskEntityRowInputs inputs)
{
    _inputs = std::move(inputs);
    if (_inputs.movable != (_move != nullptr) || _inputs.removable != (_remove != nullptr))
        rebuildControls();
    refreshControls();
    if (_inputs.busy)
        _spin->start();
    else
        _spin->stop();
    setCursor(_inputs.opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(_inputs.opens ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(_inputs.title);
    updateGeometry();
    placeChildren();
    update();
}

void TaskEntityRow::setTrailing(QWidget* trailing)
{
    if (_trailing == trailing)
        return;
    if (_trailing)
        _trailing->deleteLater();
    _trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        trailing->show();
    }
    updateGeometry();
    placeChildren();
}

void TaskEntityRow::rebuildControls()
{
    delete std::exchange(_move, nullptr);
    delete std::exchange(_remove, nullptr);
    if (_inputs.movable) {
        _move = new TaskRowControl(kMoveGlyph, QString(), this);
        _move->setObjectName(QStringLiteral("taskEntityRowMove"));
        connect(_move, &AppInteraction::tapped, this, [this] {
            if (!_inputs.removing)
                Q_EMIT moveRequested();
        });
    }
    if (_inputs.removable) {
        _remove = new TaskRowControl(kRemoveGlyph, QString(), this);
        _remove->setObjectName(QStringLiteral("taskEntityRowRemove"));
        connect(_remove, &AppInteraction::tapped, this, [this] {
            if (!_inputs.removing)
                Q_EMIT removeRequested();
        });
    }
    for (TaskRowControl* control : {_move, _remove}) {
        if (!control)
            continue;
        control->setHoverAvailable(_hoverAvailable);
        control->show();
    }
}

void TaskEntityRow::refreshControls()
{
    const bool highlighted = isHighlighted();
    if (_move) {
        _move->setLabel(_inputs.moveLabel.value_or(QStringLiteral("Move ") + _inputs.title));
        _move->setRestingInk(_inputs.controlInk);
        _move->setRevealed(highlighted);
        _move->setTappable(!_inputs.removing);
    }
    if (_remove) {
        _remove->setLabel(_inputs.removeLabel.value_or(QStringLiteral("Remove ") + _inputs.title));
        _remove->setRestingInk(_inputs.controlInk);
        _remove->setRevealed(highlighted || _inputs.removing);
        _remove->setBusy(_inputs.removing);
        _remove->setTappable(!_inputs.removing);
    }
}

void TaskEntityRow::setHovered(bool hovered)
{
    if (_hovered == hovered)
        return;
    _hovered = hovered;
    _highlight.animateTo(isHighlighted() ? 1.0 : 0.0, currentTokens().motion.fastMs);
    refreshControls();
    update();
}

bool TaskEntityRow::isHighlighted() const
{
    return _hovered || _pressed;
}

void TaskEntityRow::setHoverAvailable(std::optional<bool> available)
{
    _hoverAvailable = available;
    for (TaskRowControl* control : {_move, _remove})
        if (control)
            control->setHoverAvailable(available);
}

bool TaskEntityRow::showsError() const
{
    return _inputs.error.has_value();
}

bool TaskEntityRow::showsStatusLine() const
{
    return !_inputs.error && (_inputs.status || _inputs.unreadCount > 0);
}

QString TaskEntityRow::statusLineText() const
{
    return showsStatusLine() ? _inputs.status.value_or(QString()) : QString();
}

QString TaskEntityRow::newCountText() const
{
    if (!showsStatusLine() || _inputs.unreadCount <= 0)
        return {};
    return QString::number(_inputs.unreadCount) + QStringLiteral(" new");
}

double TaskEntityRow::titlePointSize() const
{
    return _inputs.titleSize.value_or(14.0);
}

int TaskEntityRow::rightPartWidth() const
{
    namespace d = task_entity_row_detail;
    int width = 0;
    if (_trailing)
        width += _trailing->sizeHint().width() + d::kGap;
    if (_inputs.meta)
        width += d::textWidth(d::smallFont(), *_inputs.meta) + d::kGap;
    if (_inputs.note)
        width += d::textWidth(d::smallFont(), *_inputs.note) + d::kGap;
    for (TaskRowControl* control : {_move, _remove})
        if (control)
            width += control->sizeHint().width() + 2;
    return width;
}

QSize TaskEntityRow::sizeHint() const
{
    namespace d = task_entity_row_detail;
    int height = d::lineHeight(d::titleFont(titlePointSize()));
    if (_inputs.subtitle)
        height += d::lineHeight(d::captionFont());
    if (showsError() || showsStatusLine())
        height += d::lineHeight(d::smallFont());
    height = std::max(height, d::kLeading) + 2 * d::kPadY;
    // A pressable row keeps the touch box on narrow windows.
    if (!isDesktopWidth(this))
        height = std::max(height, kTouchTargetSize);
    return QSize(d::kPadX * 2 + d::kLeading + d::kLeadingGap + 120 + rightPartWidth(), height);
}

QSize TaskEntityRow::minimumSizeHint() const
{
    return QSize(task_entity_row_detail::kLeading + 2 * task_entity_row_detail::kPadX, sizeHint().height());
}

void TaskEntityRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void TaskEntityRow::placeChildren()
{
    namespace d = task_entity_row_detail;
    int right = width() - d::kPadX;
    const int middle = height() / 2;
    for (TaskRowControl* control : {_remove, _move}) {
        if (!control)
            continue;
        // On narrow windows a control keeps the 44-point touch box around its 24.
        const int side = control->sizeHint().height();
        right -= side;
        control->setGeometry(right, middle - side / 2, side, side);
        right -= 2;
    }
    if (_inputs.note)
        right -= d::textWidth(d::smallFont(), *_inputs.note) + d::kGap;
    if (_inputs.meta)
        right -= d::textWidth(d::smallFont(), *_inputs.meta) + d::kGap;
    if (_trailing) {
        const QSize size = _trailing->sizeHint();
        right -= size.width();
        _trailing->setGeometry(right, middle - size.height() / 2, size.width(), size.height());
    }
}

void TaskEntityRow::paintEvent(QPaintEvent*)
{
    namespace d = task_entity_row_detail;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(rect());
    if (_highlight.value() > 0) {
        QPainterPath path;
        path.addRoundedRect(whole, tokens.radii.medium, tokens.radii.medium);
        painter.fillPath(path, d::faded(tokens.ink(5), _highlight.value()));
    }
    const QRectF leading(d::kPadX, (height() - d::kLeading) / 2.0, d::kLeading, d::kLeading);
    if (_inputs.busy) {
        paintAppGlyph(painter, leading, glyphs::kLoader, d::kSpinner, tokens.ink(50), _spin->degrees());
    } else {
        painter.setPen(QPen(tokens.ink(12), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(leading.adjusted(0.5, 0.5, -0.5, -0.5));
        if (_inputs.icon)
            paintAppGlyph(painter, leading, _inputs.icon, 14, tokens.ink(60));
    }

    // Right of the text: the meta tag and the note, drawn where placeChildren left them room.
    int right = width() - d::kPadX;
    for (TaskRowControl* control : {_remove, _move})
        if (control)
            right -= control->width() + 2;
    if (_inputs.note) {
        const int w = d::textWidth(d::smallFont(), *_inputs.note);
        right -= w;
        d::drawElided(painter, QRectF(right, 0, w, height()), *_inputs.note, d::smallFont(), tokens.ink(40));
        right -= d::kGap;
    }
    if (_inputs.meta) {
        const int w = d::textWidth(d::smallFont(), *_inputs.meta);
        right -= w;
        d::drawElided(painter, QRectF(right, 0, w, height()), *_inputs.meta, d::smallFont(), tokens.ink(40));
        right -= d::kGap;
    }
    if (_trailing)
        right -= _trailing->width() + d::kGap;

    const double left = leading.right() + d::kLeadingGap;
    const double textWidth = std::max(0.0, right - left);
    const QFont title = d::titleFont(titlePointSize());
    int lines = d::lineHeight(title);
    if (_inputs.subtitle)
        lines += d::lineHeight(d::captionFont());
    if (showsError() || showsStatusLine())
        lines += d::lineHeight(d::smallFont());
    double y = (height() - lines) / 2.0;
    d::drawElided(painter, QRectF(left, y, textWidth, d::lineHeight(title)), _inputs.title, title,
                  tokens.color(ColorRole::TextPrimary));
    y += d::lineHeight(title);
    if (_inputs.subtitle) {
        d::drawElided(painter, QRectF(left, y, textWidth, d::lineHeight(d::captionFont())), *_inputs.subtitle,
                      d::captionFont(), tokens.color(ColorRole::TextSecondary));
        y += d::lineHeight(d::captionFont());
    }
    const int small = d::lineHeight(d::smallFont());
    if (showsError()) {
        d::drawElided(painter, QRectF(left, y, textWidth, small), *_inputs.error, d::smallFont(),
                      tokens.color(ColorRole::Error));
    } else if (showsStatusLine()) {
        const QString count = newCountText();
        const QFont countFont = d::smallFont(AppleTypography::semibold());
        const int countWidth = count.isEmpty() ? 0 : d::textWidth(countFont, count);
        const double statusWidth = std::max(0.0, textWidth - countWidth - (count.isEmpty() ? 0 : d::kGap));
        d::drawElided(painter, QRectF(left, y, statusWidth, small), statusLineText(), d::smallFont(), tokens.ink(50));
        if (!count.isEmpty())
            d::drawElided(painter, QRectF(left + textWidth - countWidth, y, countWidth, small), count, countFont,
                          tokens.color(ColorRole::Accent));
    }
}

void TaskEntityRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void TaskEntityRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    _pressed = false;
    setHovered(false);
}

void TaskEntityRow::mousePressEvent(QMouseEvent* event)
{
    if (!_inputs.opens || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = true;
    _highlight.animateTo(1.0, currentTokens().motion.fastMs);
    refreshControls();
    event->accept();
}

void TaskEntityRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _pressed = false;
    _highlight.animateTo(isHighlighted() ? 1.0 : 0.0, currentTokens().motion.fastMs);
    refreshControls();
    event->accept();
    if (rect().contains(event->position().toPoint()))
        Q_EMIT tapped(); // a receiver may delete the row
}

void TaskEntityRow::keyPressEvent(QKeyEvent* event)
{
    if (_inputs.opens && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                          || event->key() == Qt::Key_Space)) {
        event->accept();
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TaskEntityRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followWindowEvents(this, _watchedWindow);
    _desktopWidth = isDesktopWidth(this);
}

bool TaskEntityRow::eventFilter(QObject* watched, QEvent* event)
{
    // Crossing 768 changes the touch box, so the row's height.
    if (watched == _watchedWindow && event->type() == QEvent::Resize && isDesktopWidth(this) != _desktopWidth) {
        _desktopWidth = !_desktopWidth;
        updateGeometry();
        placeChildren();
    }
    return QWidget::eventFilter(watched, event);
}

void TaskEntityRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

} // namespace tolvik
