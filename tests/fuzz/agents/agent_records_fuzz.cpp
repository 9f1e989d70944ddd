// Agent runs, automations and configured agents as the backend and the cache hold them. Only
// RecordFormatError leaves a strict reader; a run and a configured agent read back as themselves
// (both are kept in the cache in that form); the list and change readers never throw.
#include "support/fuzz_support.h"

#include "models/agents/agent_task.h"
#include "models/agents/agent_trigger.h"
#include "models/agents/configured_agent.h"
#include "models/common/record_json.h"

namespace {

void readAgentValue(const tolvik::Json& value)
{
    using namespace tolvik;
    try {
        const AgentTask task = AgentTask::fromJson(value);
        if (!(AgentTask::fromJson(task.toJson()) == task))
            fuzz::fail("a run reads back as itself", QString::fromStdString(task.toJson().dump()));
    } catch (const RecordFormatError&) {
        // A malformed run is left out.
    }
    try {
        const AgentTrigger trigger = AgentTrigger::fromJson(value);
        (void)AgentTrigger::fromJson(trigger.toJson());
    } catch (const RecordFormatError&) {
        // A malformed automation is left out.
    }
    try {
        const ConfiguredAgent agent = ConfiguredAgent::fromJson(value);
        if (!(ConfiguredAgent::fromJson(agent.toJson()) == agent))
            fuzz::fail("a configured agent reads back as itself", QString::fromStdString(agent.toJson().dump()));
    } catch (const RecordFormatError&) {
        // A malformed cached agent is read again from the backend.
    }
    if (const std::optional<ConfiguredAgent> listed = ConfiguredAgent::fromListItem(value)) {
        if (listed->actorId.isEmpty())
            fuzz::fail("a listed agent has an actor id", listed->name);
        if (!(ConfiguredAgent::fromJson(listed->toJson()) == *listed))
            fuzz::fail("a listed agent reads back as itself", listed->actorId);
    }
    (void)ConfiguredAgentChange::fromOutput(value, std::nullopt);
    (void)ConfiguredAgentChange::fromOutput(value, QStringLiteral("w1"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json)
        return 0;
    readAgentValue(*json);
    if (json->is_object())
        if (const auto items = json->find("items"); items != json->end() && items->is_array())
            for (const tolvik::Json& item : *items)
                readAgentValue(item);
    if (json->is_array())
        for (const tolvik::Json& item : *json)
            readAgentValue(item);
    return 0;
}
