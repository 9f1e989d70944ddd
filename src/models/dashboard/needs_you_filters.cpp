#include "models/dashboard/needs_you_filters.h"

namespace tolvik {

Json NeedsYouFilters::toJson() const
{
    Json out = Json::object();
    if (group)
        out["group"] = needsYouGroupName(*group).toStdString();
    if (kind)
        out["kind"] = attentionKindWire(*kind).toStdString();
    return out;
}

std::optional<NeedsYouFilters> NeedsYouFilters::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    NeedsYouFilters filters;
    const auto group = value.find("group");
    if (group != value.end() && group->is_string())
        filters.group = needsYouGroupFromName(QString::fromStdString(group->get<std::string>()));
    const auto kind = value.find("kind");
    if (kind != value.end())
        filters.kind = attentionKindFromWire(*kind);
    return filters;
}

QList<NeedsYouFilterOption<NeedsYouGroup>> needsYouGroupOptions()
{
    QList<NeedsYouFilterOption<NeedsYouGroup>> options;
    for (NeedsYouGroup group : {NeedsYouGroup::project, NeedsYouGroup::goal})
        options.append({group, needsYouGroupLabel(group), {}});
    return options;
}

QList<NeedsYouFilterOption<AttentionKind>> needsYouKindOptions(const AttentionCounts& counts)
{
    QList<NeedsYouFilterOption<AttentionKind>> options;
    for (AttentionKind kind : attentionKinds) {
        const qint64 open = counts.countOf(kind).value_or(0);
        options.append({kind, attentionKindLabel(kind), QString::number(open) + QStringLiteral(" open")});
    }
    return options;
}

QString needsYouFiltersTooltip(const NeedsYouFilters& filters)
{
    const int on = filters.activeCount();
    if (on == 0)
        return QStringLiteral("Filters");
    return QStringLiteral("Filters, ") + QString::number(on) + QStringLiteral(" on");
}

} // namespace tolvik
