// The server settings' answers: the caller's standing, the admins, the workspaces' AI limits and
// pages of the audit log with their names. Only RecordFormatError leaves a reader, and what reads
// writes back as itself.
#include "support/fuzz_support.h"

#include "models/admin/server_admin_records.h"
#include "models/common/record_json.h"

namespace {

template<typename Record>
void readServerRecord(const tolvik::Json& value, const char* what)
{
    try {
        const Record record = Record::fromJson(value);
        if (!(Record::fromJson(record.toJson()) == record))
            tolvik::fuzz::fail(what, QString::fromStdString(record.toJson().dump()));
    } catch (const tolvik::RecordFormatError&) {
        // The page shows its error and keeps what it had.
        return;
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
    using namespace tolvik;
    const std::optional<Json> json = fuzz::json(data, size);
    if (!json)
        return 0;
    readServerRecord<ServerStanding>(*json, "a standing reads back as itself");
    readServerRecord<ServerAdminsList>(*json, "the admins read back as themselves");
    readServerRecord<ServerWorkspacesPage>(*json, "a workspaces page reads back as itself");
    readServerRecord<ServerAuditEntry>(*json, "an audit entry reads back as itself");
    readServerRecord<ServerAuditPage>(*json, "an audit page reads back as itself");
    return 0;
}
