#include "screens/time_tracking/tracker_view_summary.h"

#include "core/theme/apple_typography.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QLabel* trackerSummaryLabel(QWidget* parent, int size, bool bold)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // titles, sites and assistant lines come from outside
    label->setWordWrap(true);
    const TextStyle style = AppleTypography::role(bold ? AppleTypography::semibold() : AppleTypography::regular(), size);
    label->setFont(style.toFont());
    return label;
}

} // namespace

TrackerViewSummary::TrackerViewSummary(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tracker-view-summary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    auto* bar = new QHBoxLayout();
    bar->addStretch(1);
    _pin = new AppButton(QStringLiteral("Pin"), this);
    _pin->setObjectName(QStringLiteral("tracker-pin"));
    _pin->setVariant(AppButtonVariant::ghost);
    _pin->setSize(AppButtonSize::sm);
    auto* hide = new AppButton(QStringLiteral("Hide"), this);
    hide->setObjectName(QStringLiteral("tracker-hide"));
    hide->setVariant(AppButtonVariant::ghost);
    hide->setSize(AppButtonSize::sm);
    connect(_pin, &AppButton::tapped, this, &TrackerViewSummary::pinToggled);
    connect(hide, &AppButton::tapped, this, &TrackerViewSummary::hideRequested);
    bar->addWidget(_pin);
    bar->addWidget(hide);
    column->addLayout(bar);
    _now = trackerSummaryLabel(this, 17, true);
    _meta = trackerSummaryLabel(this, 13, false);
    _today = trackerSummaryLabel(this, 13, true);
    _blocks = trackerSummaryLabel(this, 13, false);
    _watching = trackerSummaryLabel(this, 12, false);
    for (QLabel* label : {_now, _meta, _today, _blocks, _watching})
        column->addWidget(label);
    column->addStretch(1);
    setView(std::nullopt, false);
}

void TrackerViewSummary::setView(const std::optional<TrackerView>& view, bool pinned)
{
    _pin->setLabel(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    if (!view) {
        _now->setText(QStringLiteral("Waiting for Tolvik\u2026"));
        for (QLabel* label : {_meta, _today, _blocks, _watching})
            label->clear();
        return;
    }
    const TrackerNowView& now = view->now;
    _now->setText(now.title.value_or(view->running ? QStringLiteral("Tracking") : QStringLiteral("Not tracking")));
    QStringList meta;
    if (now.meta)
        meta.append(*now.meta);
    if (now.front)
        meta.append(*now.front);
    if (view->paused)
        meta.append(QStringLiteral("Paused"));
    _meta->setText(meta.join(QStringLiteral(" \u00b7 ")));
    _today->setText(QStringLiteral("Today: %1 h %2 min").arg(view->todayMinutes / 60).arg(view->todayMinutes % 60));
    QStringList blocks;
    for (const TrackerDayBlock& block : view->today)
        blocks.append(block.tag ? block.title + QStringLiteral(" (") + *block.tag + QLatin1Char(')') : block.title);
    _blocks->setText(blocks.join(QLatin1Char('\n')));
    QStringList lines;
    for (const TrackerWatch& watch : view->watching)
        lines.append(watch.line());
    _watching->setText(lines.join(QLatin1Char('\n')));
}

QString TrackerViewSummary::shownText() const
{
    QStringList texts;
    for (const QLabel* label : {_now, _meta, _today, _blocks, _watching})
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts.join(QLatin1Char('\n'));
}

} // namespace tolvik
