#include "models/goals/goal_strategy.h"

#include "models/goals/goal_read_rules.h"
#include "utils/json/json.h"

namespace tolvik {

namespace gr = goal_read;

std::optional<WorkRef> GoalUpdateRow::task() const
{
    for (const WorkRef& ref : refs) {
        if (ref.kind == WorkRefKind::task)
            return ref;
    }
    return std::nullopt;
}

QList<GoalUpdateSection> GoalUpdateSection::listFrom(const Json& value)
{
    QList<GoalUpdateSection> out;
    for (const Json* item : gr::rows(value)) {
        const std::optional<QString> label = gr::text(gr::at(*item, "label"));
        const Json& rowList = gr::at(*item, "rows");
        if (!label || !rowList.is_array())
            continue;
        GoalUpdateSection section{*label, {}};
        for (const Json* row : gr::rows(rowList)) {
            if (const std::optional<QString> line = gr::text(gr::at(*row, "text")))
                section.rows.append(GoalUpdateRow{*line, WorkRef::listFrom(gr::at(*row, "refs"))});
        }
        if (!section.rows.isEmpty())
            out.append(std::move(section));
    }
    return out;
}

bool GoalUpdateSection::isLabel(const QString& name) const
{
    return label.trimmed().toLower() == name.toLower();
}

std::optional<GoalLatestUpdate> GoalLatestUpdate::tryParse(const Json& value)
{
    const std::optional<QString> body = gr::anyText(gr::at(value, "text"));
    if (!body)
        return std::nullopt;
    return GoalLatestUpdate{*body, GoalUpdateSection::listFrom(gr::at(value, "sections")), gr::text(gr::at(value, "at")),
                            gr::text(gr::at(value, "message_id"))};
}

std::optional<StrategyDecision> StrategyDecision::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    return StrategyDecision{goalWireParse<StrategyDecisionKind>(gr::at(value, "decision")), gr::text(gr::at(value, "reason")),
                            gr::text(gr::at(value, "next_test")), gr::text(gr::at(value, "at"))};
}

std::optional<StrategyResult> StrategyResult::tryParse(const Json& value)
{
    const std::optional<QString> result = gr::anyText(gr::at(value, "result"));
    if (!result)
        return std::nullopt;
    return StrategyResult{*result,
                          gr::text(gr::at(value, "evidence")),
                          goalWireParse<StrategyInterpretation>(gr::at(value, "interpretation")),
                          gr::text(gr::at(value, "period_start")),
                          gr::text(gr::at(value, "period_end")),
                          gr::text(gr::at(value, "at"))};
}

std::optional<StrategyHistoryEntry> StrategyHistoryEntry::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    StrategyHistoryEntry entry;
    entry.id = gr::text(gr::at(value, "id")).value_or(gr::text(gr::at(value, "message_id")).value_or(QString()));
    const std::optional<QString> kind = gr::anyText(gr::at(value, "kind"));
    if (kind == QStringLiteral("result")) {
        entry.result = StrategyResult::tryParse(value);
        if (!entry.result)
            return std::nullopt;
    } else if (kind == QStringLiteral("decision")) {
        entry.decision = StrategyDecision::tryParse(value);
    } else {
        return std::nullopt;
    }
    return entry;
}

StrategyHistoryPage StrategyHistoryPage::fromJson(const Json& body)
{
    StrategyHistoryPage page;
    for (const Json* row : gr::rows(gr::at(body, "items"))) {
        if (std::optional<StrategyHistoryEntry> entry = StrategyHistoryEntry::tryParse(*row))
            page.items.append(std::move(*entry));
    }
    page.nextCursor = gr::text(gr::at(body, "next_cursor"));
    return page;
}

} // namespace tolvik
