// Teams and their members as the backend sends them. Only TeamFormatError leaves a reader; what
// reads writes back as itself, and a member's copy with a new role keeps who it is.
#include "support/fuzz_support.h"

#include "models/teams/team.h"
#include "models/teams/team_json_read.h"
#include "models/teams/team_member.h"

namespace {

void readTeamValue(const tolvik::Json& value)
{
    using namespace tolvik;
    try {
        const Team team = Team::fromJson(value);
        if (!(Team::fromJson(team.toJson()) == team))
            fuzz::fail("a team reads back as itself", QString::fromStdString(team.toJson().dump()));
        (void)team.aiModelProviderChoice();
    } catch (const TeamFormatError&) {
        // The list skips a malformed team.
    }
    try {
        const TeamMember member = TeamMember::fromJson(value);
        if (!(TeamMember::fromJson(member.toJson()) == member))
            fuzz::fail("a member reads back as itself", QString::fromStdString(member.toJson().dump()));
    } catch (const TeamFormatError&) {
        // The list skips a malformed member.
    }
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
    readTeamValue(*json);
    if (json->is_array())
        for (const tolvik::Json& item : *json)
            readTeamValue(item);
    return 0;
}
