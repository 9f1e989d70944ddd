#include "screens/time_tracking/time_form_parts.h"

#include "core/theme/theme_controller.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "utils/time/iso_time.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

QString formClockText(const QDateTime& local)
{
    const QTime time = local.time();
    return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString formClockText(Instant moment)
{
    return formClockText(toLocalDateTime(moment));
}

qint64 minutesBetween(Instant a, Instant b)
{
    // Whole seconds first (toward zero), then minutes rounded half away from zero.
    const qint64 seconds = b.microsSince(a) / 1'000'000;
    return static_cast<qint64>(std::llround(static_cast<double>(seconds) / 60.0));
}

QString formShortTime(Instant moment)
{
    return QLocale().toString(toLocalDateTime(moment).time(), QLocale::ShortFormat);
}

void showTimeFormFailure(QWidget* anchor, const std::exception_ptr& error)
{
    SnackBarHost* host = anchor ? SnackBarHost::forWidget(anchor) : nullptr;
    if (!host)
        return;
    SnackBarRequest request;
    request.text = TimeTrackingNotifier::errorSentence(error);
    request.durationMs = 4000;
    request.tone = SnackBarTone::failure;
    host->show(request);
}

FormFrame::FormFrame(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("timeFormFrame"));
    // Keys pressed in an open form are the form's: the page's single-key shortcuts stay out.
    setProperty(kKeyboardFormProperty, true);
    _column->setContentsMargins(12, 12, 12, 12);
    _column->setSpacing(10);
}

void FormFrame::add(QWidget* child)
{
    _column->addWidget(child);
}

void FormFrame::addRow(QHBoxLayout* row)
{
    _column->addLayout(row);
}

void FormFrame::setCardLook()
{
    _card = true;
    _column->setContentsMargins(16, 14, 16, 14);
    _column->setSpacing(8);
    update();
}

void FormFrame::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.setBrush(tokens.ink(3));
    const double radius = _card ? tokens.radii.large : tokens.radii.medium;
    painter.drawRoundedRect(box, radius, radius);
}

FormActions::FormActions(const QString& cancelLabel, const QString& primaryLabel, QWidget* leading, QWidget* parent)
    : QWidget(parent), _cancel(new AppButton(cancelLabel)), _primary(new AppButton(primaryLabel))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (leading) {
        row->addWidget(leading);
        row->addStretch(1);
    } else {
        row->addStretch(1);
    }
    _cancel->setVariant(AppButtonVariant::ghost);
    _cancel->setSize(AppButtonSize::sm);
    _primary->setVariant(AppButtonVariant::primary);
    _primary->setSize(AppButtonSize::sm);
    row->addWidget(_cancel);
    row->addWidget(_primary);
    connect(_cancel, &AppInteraction::tapped, this, [this] {
        if (_onCancel)
            _onCancel();
    });
    connect(_primary, &AppInteraction::tapped, this, [this] {
        if (_onPrimary)
            _onPrimary();
    });
    refresh();
}

void FormActions::setOnPrimary(std::function<void()> onPrimary)
{
    _onPrimary = std::move(onPrimary);
    refresh();
}

void FormActions::setBusy(bool busy)
{
    _busy = busy;
    refresh();
}

void FormActions::setLocked(bool locked)
{
    _locked = locked;
    refresh();
}

void FormActions::refresh()
{
    const bool free = !_busy && !_locked;
    _cancel->setInteractionEnabled(free);
    _primary->setInteractionEnabled(free && bool(_onPrimary));
    _primary->setLoading(_busy);
}

} // namespace tolvik
