#include "widgets/feature_layout/save_status_indicator.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {
namespace {

constexpr char32_t kSaveCheckGlyph = 0xE06C;
constexpr char32_t kSaveAlertGlyph = 0xE077;
constexpr char32_t kSaveRetryGlyph = 0xE148;
constexpr char32_t kSaveWaitingGlyph = 0xE087; // clock
constexpr int kSaveFadeMs = 150;
constexpr double kSaveGlyphSize = 12;
constexpr double kSaveLabelGap = 6;

QFont saveIndicatorLabelFont()
{
    return AppleTypography::role(400, 12).withLineHeight(1).toFont();
}

} // namespace

SaveRetryControl::SaveRetryControl(QWidget* parent) : AppInteraction(parent), _visible([this] { update(); })
{
    setObjectName(QStringLiteral("save-status-retry"));
    // Keeps its place while invisible; the indicator decides the touch box.
    setTouchTarget(false);
    _spinner = new AppSpinner(AppSpinnerSize::xs, this);
    _spinner->hide();
}

void SaveRetryControl::setRetrying(bool retrying)
{
    _retrying = retrying;
    setInteractionEnabled(!retrying);
    _spinner->setVisible(retrying);
    _spinner->setColor(currentTokens().colors.destructive);
    _spinner->setGeometry(QRectF(contentRect()).toAlignedRect());
    update();
}

void SaveRetryControl::setShown(bool shown)
{
    const double target = shown ? 1.0 : 0.0;
    if (_visible.target() != target || (!_visible.isRunning() && _visible.value() != target))
        _visible.animateTo(target, kSaveFadeMs);
}

void SaveRetryControl::jumpShown(bool shown)
{
    _visible.jumpTo(shown ? 1.0 : 0.0);
    update();
}

double SaveRetryControl::paintOpacity() const
{
    return _visible.value() * (_retrying ? 0.7 : 1.0);
}

void SaveRetryControl::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const QColor error = tokens.colors.destructive;
    const bool hot = state.hot();
    if (hot) {
        QPainterPath path;
        const double r = AppRadii(tokens).radiusSm();
        path.addRoundedRect(box, r, r);
        painter.fillPath(path, withOpacity(error, 0.12));
    }
    if (!_retrying)
        paintAppGlyph(painter, box, kSaveRetryGlyph, kSaveGlyphSize, hot ? error : withOpacity(error, 0.7));
}

void SaveRetryControl::focusInEvent(QFocusEvent* event)
{
    AppInteraction::focusInEvent(event);
    Q_EMIT focusChangedTo(true);
}

void SaveRetryControl::focusOutEvent(QFocusEvent* event)
{
    AppInteraction::focusOutEvent(event);
    Q_EMIT focusChangedTo(false);
}

SaveStatusIndicator::SaveStatusIndicator(SaveState state, QWidget* parent)
    : QWidget(parent), _state(std::move(state)), _opacity([this] {
          _spinner->setVisible(shownStatus() == SaveStatus::saving && _opacity.value() > 0);
          update();
      })
{
    setObjectName(QStringLiteral("save-status-indicator"));
    // A crowded row may take it down to its glyph.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    _spinner = new AppSpinner(AppSpinnerSize::xs, this);
    _spinner->hide();
    _retry = new SaveRetryControl(this);
    _retry->hide();
    connect(_retry, &AppInteraction::tapped, this, &SaveStatusIndicator::retryRequested);
    connect(_retry, &SaveRetryControl::focusChangedTo, this, [this](bool focused) {
        _retryFocused = focused;
        apply();
    });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { apply(); });
    _opacity.jumpTo(_state.status == SaveStatus::idle ? 0.0 : 1.0);
    apply();
}

SaveStatusIndicator::~SaveStatusIndicator() = default;

void SaveStatusIndicator::setState(const SaveState& state)
{
    if (state == _state)
        return;
    _state = state;
    _opacity.animateTo(_state.status == SaveStatus::idle ? 0.0 : 1.0, kSaveFadeMs);
    apply();
}

void SaveStatusIndicator::setRetryable(bool retryable)
{
    _retryable = retryable;
    apply();
}

void SaveStatusIndicator::setRetrying(bool retrying)
{
    _retrying = retrying;
    apply();
}

QString SaveStatusIndicator::retryLabel(const SaveState& state)
{
    if (state.message && !state.message->isEmpty())
        return QStringLiteral("Retry \u2014 ") + *state.message;
    return QStringLiteral("Retry saving");
}

SaveStatus SaveStatusIndicator::shownStatus() const
{
    return _state.status == SaveStatus::idle ? SaveStatus::saved : _state.status;
}

QString SaveStatusIndicator::labelText() const
{
    if (!isDesktopWidth(this))
        return {};
    switch (shownStatus()) {
    case SaveStatus::saving:
        return QStringLiteral("Saving...");
    case SaveStatus::error:
        return QStringLiteral("Error");
    case SaveStatus::waiting:
        return QString::fromLatin1(kWaitingLabel);
    default:
        return QStringLiteral("Saved");
    }
}

SaveRetryControl* SaveStatusIndicator::retryControl() const
{
    return (_state.status == SaveStatus::error && _retryable) ? _retry : nullptr;
}

bool SaveStatusIndicator::retryVisibleTarget() const
{
    return !isDesktopWidth(this) || _hovered || _retryFocused;
}

double SaveStatusIndicator::labelWidth() const
{
    const QString text = labelText();
    return text.isEmpty() ? 0 : QFontMetricsF(saveIndicatorLabelFont()).horizontalAdvance(text);
}

QSize SaveStatusIndicator::sizeHint() const
{
    double width = kSaveGlyphSize;
    const double label = labelWidth();
    if (label > 0)
        width += kSaveLabelGap + label;
    if (retryControl())
        width += kSaveLabelGap + _retry->sizeHint().width();
    const double height = std::max(16.0, retryControl() ? double(_retry->sizeHint().height()) : 16.0);
    return QSizeF(std::ceil(width), height).toSize();
}

QSize SaveStatusIndicator::minimumSizeHint() const
{
    double width = kSaveGlyphSize;
    if (retryControl())
        width += kSaveLabelGap + _retry->sizeHint().width();
    return QSizeF(std::ceil(width), sizeHint().height()).toSize();
}

void SaveStatusIndicator::updateLabelCut()
{
    // Laid out narrower than the label needs: the glyph stands alone and the tooltip says it.
    _labelCut = labelWidth() > 0 && width() < sizeHint().width();
    const bool errorWithMessage = _state.status == SaveStatus::error && _state.message.has_value();
    if (errorWithMessage)
        setToolTip(*_state.message);
    else
        setToolTip(_labelCut ? labelText() : QString());
}

QRectF SaveStatusIndicator::glyphRect() const
{
    return QRectF(0, (height() - kSaveGlyphSize) / 2, kSaveGlyphSize, kSaveGlyphSize);
}

void SaveStatusIndicator::apply()
{
    const AppTokens& tokens = currentTokens();
    _lastDesktop = isDesktopWidth(this);
    const SaveStatus shown = shownStatus();
    _spinner->setColor(tokens.ink(40));
    _spinner->setVisible(shown == SaveStatus::saving && _opacity.value() > 0);

    SaveRetryControl* retry = retryControl();
    _retry->setVisible(retry != nullptr);
    if (retry) {
        _retry->setRetrying(_retrying);
        // Before the indicator is on screen there is nothing to fade.
        if (isVisible())
            _retry->setShown(retryVisibleTarget());
        else
            _retry->jumpShown(retryVisibleTarget());
        _retry->setToolTip(_retrying ? QString() : retryLabel(_state));
        _retry->setAccessibleName(retryLabel(_state));
    }

    // Idle is drawn invisible and hidden from assistive technology.
    setAccessibleName(_state.status == SaveStatus::idle ? QString() : labelTextFor(shown));
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

QString SaveStatusIndicator::labelTextFor(SaveStatus status)
{
    switch (status) {
    case SaveStatus::saving:
        return QStringLiteral("Saving...");
    case SaveStatus::error:
        return QStringLiteral("Error");
    case SaveStatus::waiting:
        return QString::fromLatin1(kWaitingLabel);
    default:
        return QStringLiteral("Saved");
    }
}

void SaveStatusIndicator::resizeEvent(QResizeEvent*)
{
    const QRectF glyph = glyphRect();
    _spinner->setGeometry(glyph.toAlignedRect());
    updateLabelCut();
    const QSize retrySize = _retry->sizeHint();
    double x = glyph.right() + kSaveLabelGap;
    const double label = _labelCut ? 0 : labelWidth();
    if (label > 0)
        x += label + kSaveLabelGap;
    _retry->setGeometry(QRect(int(std::round(x)), (height() - retrySize.height()) / 2, retrySize.width(),
                              retrySize.height()));
}

void SaveStatusIndicator::paintEvent(QPaintEvent*)
{
    const double opacity = _opacity.value();
    if (opacity <= 0)
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    const SaveStatus shown = shownStatus();
    QColor glyphColor;
    QColor labelColor;
    char32_t glyph = 0;
    switch (shown) {
    case SaveStatus::saving:
        labelColor = tokens.ink(40);
        break;
    case SaveStatus::waiting:
        glyph = kSaveWaitingGlyph;
        glyphColor = tokens.ink(40);
        labelColor = tokens.ink(40);
        break;
    case SaveStatus::error:
        glyph = kSaveAlertGlyph;
        glyphColor = tokens.colors.destructive;
        labelColor = withOpacity(glyphColor, 0.7);
        break;
    default:
        glyph = kSaveCheckGlyph;
        glyphColor = tokens.colors.success;
        labelColor = withOpacity(glyphColor, 0.7);
        break;
    }
    const QRectF glyphBox = glyphRect();
    if (glyph)
        paintAppGlyph(painter, glyphBox, glyph, kSaveGlyphSize, glyphColor);
    const QString text = shownLabel();
    if (!text.isEmpty()) {
        painter.setFont(saveIndicatorLabelFont());
        painter.setPen(labelColor);
        const QRectF textBox(glyphBox.right() + kSaveLabelGap, 0, labelWidth() + 1, height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

void SaveStatusIndicator::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    apply();
}

void SaveStatusIndicator::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    apply();
}

void SaveStatusIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window it lands in decides whether the retry control starts visible.
    _retry->jumpShown(retryVisibleTarget());
    apply();
}

void SaveStatusIndicator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        apply();
}

} // namespace tolvik
