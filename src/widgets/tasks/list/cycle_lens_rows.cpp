#include "widgets/tasks/list/cycle_lens_rows.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/cycles/cycle_dates.h"
#include "widgets/cycles/cycle_progress_bar.h"
#include "widgets/cycles/cycle_status_colors.h"
#include "widgets/tasks/list/task_lens_row.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kCycleOpenGlyph = 0xE049; // arrow-right

ThemedLabel* cycleLensLabel(const QString& text, TextStyle style, int ink)
{
    return new ThemedLabel(text, [style] { return style.toFont(); }, [ink] { return currentTokens().ink(ink); });
}

QList<QWidget*> cycleLensLeading(const Cycle& cycle, int dot, bool strong)
{
    TextStyle title = AppleTypography::bodyStyle();
    if (strong)
        title = title.withWeight(600);
    auto* name = cycleLensLabel(cycle.label(), title, 90);
    name->setObjectName(QStringLiteral("cycleLabel"));
    auto* dates = cycleLensLabel(cycleDateRange(cycle), AppleTypography::captionStyle(), 50);
    dates->setObjectName(QStringLiteral("cycleDates"));
    return {new CycleStatusDot(cycle.status, dot), name, dates};
}

} // namespace

CycleStatusDot::CycleStatusDot(CycleStatus status, int diameter, QWidget* parent) : QWidget(parent), _status(status)
{
    setFixedSize(diameter, diameter);
}

void CycleStatusDot::setStatus(CycleStatus status)
{
    if (status == _status)
        return;
    _status = status;
    update();
}

void CycleStatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CycleStatusColors::cycleStatusDotColor(_status));
    painter.drawEllipse(QRectF(rect()));
}

CycleLine::CycleLine(QList<QWidget*> leading, QWidget* trailing, QWidget* parent)
    : QWidget(parent), _leading(new WrapRow(8)), _trailing(trailing)
{
    for (QWidget* child : leading)
        _leading->add(child);
    _leading->fillWidth(200);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(_leading, 1, Qt::AlignVCenter);
    if (trailing)
        line->addWidget(trailing, 0, Qt::AlignVCenter);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int CycleLine::heightForWidth(int width) const
{
    const int trailingWidth = _trailing ? _trailing->sizeHint().width() + 12 : 0;
    const int leadingHeight = _leading->heightForWidth(std::max(1, width - trailingWidth));
    return std::max(leadingHeight, _trailing ? _trailing->sizeHint().height() : 0);
}

ActiveCycleCard::ActiveCycleCard(const Cycle& cycle, const CycleProgress& progress, const QString& daysLeft,
                                 QWidget* parent)
    : QWidget(parent), _cycleId(cycle.id)
{
    setObjectName(QStringLiteral("cycle-card-") + cycle.id);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    _daysLeft = cycleLensLabel(daysLeft, AppleTypography::captionStyle(), 60);
    _daysLeft->setObjectName(QStringLiteral("cycleDaysLeft"));
    column->addWidget(new CycleLine(cycleLensLeading(cycle, 8, true), _daysLeft));
    _bar = new CycleProgressBar(progress);
    column->addWidget(_bar);
    auto* open = new QHBoxLayout;
    open->setSpacing(4);
    const auto primary = [] { return currentTokens().color(ColorRole::Accent); };
    open->addWidget(new ThemedLabel(QStringLiteral("Open"), [] { return AppleTypography::captionStyle().withWeight(500).toFont(); },
                                    primary));
    open->addWidget(new GlyphLabel(kCycleOpenGlyph, 12, primary));
    open->addStretch(1);
    column->addLayout(open);

    _card = new AppCard(body);
    _card->setTappable(true);
    _card->setPadding(QMargins(16, 12, 16, 12));
    _card->setAccessibleName(cycle.label());
    connect(_card, &AppInteraction::tapped, this, [this] { Q_EMIT openRequested(_cycleId); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_card);
}

QString ActiveCycleCard::daysLeftText() const
{
    return _daysLeft->text();
}

void ActiveCycleCard::setProgress(const CycleProgress& progress)
{
    _bar->setProgress(progress);
}

CycleRow::CycleRow(const Cycle& cycle, const QString& summary, QWidget* parent) : QWidget(parent), _cycleId(cycle.id)
{
    setObjectName(QStringLiteral("cycle-row-") + cycle.id);
    _summary = cycleLensLabel(summary, AppleTypography::captionStyle(), 50);
    _summary->setObjectName(QStringLiteral("cycleSummary"));
    _row = new LensRow(new CycleLine(cycleLensLeading(cycle, 6, false), _summary));
    _row->setAccessibleName(cycle.label());
    connect(_row, &AppInteraction::tapped, this, [this] { Q_EMIT openRequested(_cycleId); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_row);
}

QString CycleRow::summaryText() const
{
    return _summary->text();
}

void CycleRow::setSummary(const QString& summary)
{
    _summary->setText(summary);
}

} // namespace tolvik
