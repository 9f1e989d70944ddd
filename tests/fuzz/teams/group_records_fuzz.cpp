// Group summaries and membership effects as the backend sends them. A summary either reads or is
// refused as malformed; one that reads keeps its rules (no agents, no empty reference ids) and its
// written form reads back equal.
#include "support/fuzz_support.h"

#include "models/teams/group_records.h"
#include "models/agents/group_wendo.h"
#include "models/teams/team_json_read.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const std::optional<Json> input = fuzz::json(data, size);
    if (!input)
        return 0;
    const GroupMemberEffect effect = GroupMemberEffect::fromJson(*input);
    for (const GroupRef& ref : effect.through)
        if (ref.id.isEmpty())
            fuzz::fail("a reference never has an empty id", ref.name);
    try {
        const GroupSummary group = GroupSummary::fromJson(*input);
        for (const GroupRef& ref : group.ancestors)
            if (ref.id.isEmpty())
                fuzz::fail("an ancestor never has an empty id", ref.name);
        for (const GroupPerson& person : group.members)
            for (const GroupBeneath& beneath : person.beneath)
                if (beneath.id.isEmpty())
                    fuzz::fail("a group beneath never has an empty id", beneath.name);
        const GroupSummary again = GroupSummary::fromJson(group.toJson());
        if (!(again == group) || qHash(again) != qHash(group))
            fuzz::fail("a written summary reads back equal", QString::fromStdString(group.toJson().dump()));
    } catch (const TeamFormatError&) {
    }
    const GroupWendoInfo info = GroupWendoInfo::fromJson(*input);
    if (GroupWendoInfo::fromJson(info.toJson()) != info)
        fuzz::fail("a group's assistant written back reads back the same", QString::fromStdString(info.toJson().dump()));
    if (const std::optional<GroupWendo> wendo = GroupWendo::fromJson(*input)) {
        if (wendo->brief && wendo->brief->isEmpty())
            fuzz::fail("an empty brief reads as none", wendo->actorId);
        if (GroupWendo::fromJson(wendo->toJson()) != wendo)
            fuzz::fail("an assistant written back reads back the same", wendo->actorId);
    }
    return 0;
}
