#include "widgets/rail/running_clock_label.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/format/clock_format.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointer>

namespace tolvik {

namespace {

QFont runningClockLabelFont()
{
    QFont font = AppleTypography::captionStyle().toFont();
    // Fixed-width digits keep the ticking text from shaking.
    font.setStyleHint(QFont::Monospace, QFont::PreferMatch);
    return font;
}

} // namespace

RunningClockLabel::RunningClockLabel(const QString& feature, Clock& clock, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), _feature(feature), _clockSource(clock), _scheduler(scheduler)
{
    setObjectName(QStringLiteral("runningClockLabel"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    hide();
}

RunningClockLabel::~RunningClockLabel()
{
    _timer.cancel();
}

void RunningClockLabel::setClocks(bool gamificationAvailable, std::vector<TimeEntry> live)
{
    if (_feature != QLatin1String("tasks") || !gamificationAvailable || live.size() != 1) {
        _timer.cancel();
        _timer = {};
        _clock.reset();
        _text.clear();
        setToolTip(QString());
        hide();
        return;
    }
    _clock = std::move(live.front());
    if (!_timer.isActive()) {
        QPointer<RunningClockLabel> self(this);
        _timer = _scheduler.periodic(1000, [self] {
            if (self)
                self->tick();
        });
    }
    tick();
    show();
}

void RunningClockLabel::tick()
{
    if (!_clock)
        return;
    const QString text = formatClock(_clock->clockSeconds(_clockSource.now()));
    if (text == _text)
        return;
    _text = text;
    setToolTip(QStringLiteral("Tracking time — ") + text);
    update();
}

QSize RunningClockLabel::sizeHint() const
{
    if (_text.isEmpty())
        return {0, 0};
    const QFontMetrics metrics(runningClockLabelFont());
    // Wide enough for an hour's clock, so the next tick rarely moves the title's end.
    const int width = qMax(metrics.horizontalAdvance(_text), metrics.horizontalAdvance(QStringLiteral("0:00:00")));
    return {width + 1, metrics.height()};
}

void RunningClockLabel::paintEvent(QPaintEvent*)
{
    if (_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(runningClockLabelFont());
    painter.setPen(currentTokens().color(ColorRole::Accent));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, _text);
}

} // namespace tolvik
