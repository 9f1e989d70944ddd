#include "widgets/display/ai_spend.h"

#include "core/theme/apple_theme.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/amount_text.h"
#include "widgets/display/cycle_progress_track.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {
namespace {

QColor aiSpendOnSurface()
{
    return ThemeController::instance().theme().colorScheme.onSurface;
}

QColor aiSpendInk(int step)
{
    return currentTokens().ink(step);
}

// Two ends pushed apart, aligned at their bottoms.
QHBoxLayout* aiSpendEnds(const QString& leading, const QString& trailing)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* left = new ThemedLabel(
        leading, [] { return AppleTypography::role(AppleTypography::regular(), 14).toFont(); }, aiSpendOnSurface);
    left->setObjectName(QStringLiteral("aiSpendAmount"));
    auto* right = new ThemedLabel(
        trailing, [] { return AppleTypography::captionStyle().toFont(); }, [] { return aiSpendInk(40); });
    right->setObjectName(QStringLiteral("aiSpendCap"));
    row->addWidget(left, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addWidget(right, 0, Qt::AlignBottom);
    return row;
}

} // namespace

double AiSpendRow::percentage(double spent, double cap)
{
    if (cap <= 0)
        return 100;
    return std::clamp(spent / cap * 100.0, 0.0, 100.0);
}

AiSpendRow::AiSpendRow(double spent, std::optional<double> cap, QList<QWidget*> extra, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("aiSpendRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    if (!cap) {
        _leading = formatInr(spent) + QStringLiteral(" spent this month");
        _trailing = QStringLiteral("No limit");
        column->addLayout(aiSpendEnds(_leading, _trailing));
        return;
    }
    _leading = formatInr(spent) + QStringLiteral(" spent");
    _trailing = QStringLiteral("of ") + formatInr(*cap) + QStringLiteral(" this month");
    column->addLayout(aiSpendEnds(_leading, _trailing));
    column->addSpacing(8);
    _track = new CycleProgressTrack(percentage(spent, *cap));
    _track->setAccessibleName(QStringLiteral("AI spend this month"));
    column->addWidget(_track);
    for (QWidget* control : extra) {
        if (!control)
            continue;
        column->addSpacing(8);
        column->addWidget(control);
    }
}

AiSpendList::AiSpendList(const QString& title, const QList<AiSpendLine>& lines, double others, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("aiSpendList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto* heading = new ThemedLabel(
        title, [] { return AppleTypography::captionStyle().toFont(); }, [] { return aiSpendInk(40); });
    heading->setObjectName(QStringLiteral("aiSpendListTitle"));
    column->addWidget(heading);

    const auto bodyFont = [] { return AppleTypography::bodyStyle().toFont(); };
    if (lines.isEmpty()) {
        _empty = true;
        column->addSpacing(4);
        auto* note = new ThemedLabel(QStringLiteral("Nothing spent yet"), bodyFont, [] { return aiSpendInk(60); });
        note->setObjectName(QStringLiteral("aiSpendEmpty"));
        column->addWidget(note);
    }
    const auto addLine = [&](const QString& name, double amount) {
        _names.append(name);
        column->addSpacing(4);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* label = new ThemedLabel(name, bodyFont, aiSpendOnSurface);
        label->setObjectName(QStringLiteral("aiSpendName"));
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setToolTip(name);
        auto* value = new ThemedLabel(formatInr(amount), bodyFont, [] { return aiSpendInk(60); });
        value->setObjectName(QStringLiteral("aiSpendValue"));
        row->addWidget(label, 1);
        row->addWidget(value, 0);
        column->addLayout(row);
    };
    for (const AiSpendLine& line : lines)
        addLine(line.name.value_or(QStringLiteral("Unnamed")), line.spentInr);
    if (others > 0)
        addLine(QStringLiteral("Everyone else"), others);
}

} // namespace tolvik
