// The connector records: OAuth accounts, MCP servers, workspace connections and a vendor's teams
// and channels. Only RecordFormatError leaves a reader; what reads writes back as itself, and
// marking a home team or mirroring a channel keeps the lists' shape.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/connectors/connector_accounts.h"

namespace {

template<typename Record>
void readConnectorRecord(const tolvik::Json& value, const char* what)
{
    try {
        const Record record = Record::fromJson(value);
        if (!(Record::fromJson(record.toJson()) == record))
            tolvik::fuzz::fail(what, QString::fromStdString(record.toJson().dump()));
    } catch (const tolvik::RecordFormatError&) {
        // One unreadable record is skipped.
        return;
    }
}

void readConnectorLists(const tolvik::Json& value)
{
    using namespace tolvik;
    try {
        const WorkspaceVendorTeams teams = WorkspaceVendorTeams::fromJson(value);
        for (const WorkspaceVendorTeam& team : teams.teams) {
            const WorkspaceVendorTeams marked = teams.withHome(team.id);
            if (marked.teams.size() != teams.teams.size())
                fuzz::fail("marking a home team keeps the list", team.id);
            if (teams.withTeam(team).teams.size() != teams.teams.size())
                fuzz::fail("replacing a team keeps the list", team.id);
        }
    } catch (const RecordFormatError&) {
    }
    try {
        const WorkspaceVendorChannels channels = WorkspaceVendorChannels::fromJson(value);
        if (channels.withChannels(channels.channels).channels.size() != channels.channels.size())
            fuzz::fail("updating channels never adds one", channels.vendor);
        for (const WorkspaceVendorChannel& channel : channels.channels)
            (void)channel.mirroredInto(std::nullopt);
    } catch (const RecordFormatError&) {
    }
}

void readConnectorValue(const tolvik::Json& value)
{
    using namespace tolvik;
    readConnectorRecord<OAuthAccount>(value, "an account reads back as itself");
    readConnectorRecord<McpServer>(value, "an MCP server reads back as itself");
    readConnectorRecord<WorkspaceConnection>(value, "a workspace connection reads back as itself");
    readConnectorRecord<WorkspaceVendorTeam>(value, "a vendor team reads back as itself");
    readConnectorRecord<WorkspaceVendorTeams>(value, "a vendor's teams read back as themselves");
    readConnectorRecord<WorkspaceVendorChannel>(value, "a vendor channel reads back as itself");
    readConnectorRecord<WorkspaceVendorChannels>(value, "a vendor's channels read back as themselves");
    readConnectorLists(value);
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
    readConnectorValue(*json);
    if (json->is_array())
        for (const tolvik::Json& item : *json)
            readConnectorValue(item);
    return 0;
}
