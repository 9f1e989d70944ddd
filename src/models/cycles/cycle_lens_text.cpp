#include "models/cycles/cycle_lens_text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tolvik {

namespace {

qint64 cycleLensRound(double value)
{
    return static_cast<qint64>(std::round(value)); // halves away from zero
}

} // namespace

QString cycleDaysLeftText(qint64 days, bool sentenceStart)
{
    if (days <= 0)
        return sentenceStart ? QStringLiteral("Ends today") : QStringLiteral("ends today");
    return QString::number(days) + (days == 1 ? QStringLiteral(" day left") : QStringLiteral(" days left"));
}

QString cycleRowSummary(const Cycle& cycle, const CycleProgress& progress)
{
    const qint64 count = progress.scopeCount > 0 ? progress.scopeCount : cycle.taskCount;
    if (count == 0)
        return QStringLiteral("empty");
    if (cycle.status == CycleStatus::completed)
        return QStringLiteral("%1 of %2 \u00b7 %3%")
            .arg(progress.completedCount)
            .arg(count)
            .arg(cycleLensRound(progress.percentComplete));
    QString text = QString::number(count) + (count == 1 ? QStringLiteral(" quest") : QStringLiteral(" quests"));
    if (progress.scopeHours > 0)
        text += QStringLiteral(" \u00b7 %1h").arg(cycleLensRound(progress.scopeHours));
    return text;
}

QList<CycleLensSection> cycleLensSections(const QList<Cycle>& cycles)
{
    constexpr std::array<CycleStatus, 4> kOrder{CycleStatus::active, CycleStatus::cooldown, CycleStatus::upcoming,
                                                CycleStatus::completed};
    QList<CycleLensSection> sections;
    for (const CycleStatus status : kOrder) {
        CycleLensSection section;
        section.status = status;
        section.title = cycleStatusLabel(status);
        section.startsOpen = status != CycleStatus::completed;
        for (const Cycle& cycle : cycles) {
            if (cycle.status == status)
                section.cycles.append(cycle);
        }
        if (status == CycleStatus::completed)
            std::reverse(section.cycles.begin(), section.cycles.end());
        if (!section.cycles.isEmpty())
            sections.append(std::move(section));
    }
    return sections;
}

} // namespace tolvik
