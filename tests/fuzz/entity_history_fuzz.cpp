// An entity's history answer as the server sends it: the timeline read into entries, or refused
// as malformed. Whatever the body holds, reading never fails otherwise; every entry has the text
// id and time it was sent with, a non-version's change type is its type, and only a numbered
// version can be restored. A task version's snapshot, of any shape, reads without failing, and
// its relation lines are there exactly when it has relations.
#include "support/fuzz_support.h"

#include "models/tasks/records/task_version_snapshot.h"

#include "services/backend/backend_json_client.h"
#include "services/entities/entity_history_service.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> body = tolvik::fuzz::json(data, size);
    if (!body)
        return 0;
    // The body itself as a snapshot: a reader of any JSON.
    const tolvik::TaskVersionSnapshot whole = tolvik::TaskVersionSnapshot::read(*body);
    if (whole.hasRelations() == whole.relationLines().isEmpty())
        tolvik::fuzz::fail("relation lines match the relations", QString::fromStdString(body->dump()));
    QList<tolvik::HistoryEntry> entries;
    try {
        entries = tolvik::EntityHistoryService::timelineOf(*body);
    } catch (const tolvik::JsonFormatError&) {
        return 0;
    }
    for (const tolvik::HistoryEntry& entry : entries) {
        if (entry.type != QLatin1String("version") && entry.changeType != entry.type)
            tolvik::fuzz::fail("a non-version's change type is its type", QString::fromStdString(body->dump()));
        if (entry.isVersion() && !entry.versionNumber)
            tolvik::fuzz::fail("only a numbered version can be restored", QString::fromStdString(body->dump()));
        if (!entry.snapshot.is_object())
            tolvik::fuzz::fail("a snapshot is a map", QString::fromStdString(body->dump()));
        const tolvik::TaskVersionSnapshot version = tolvik::TaskVersionSnapshot::read(entry.snapshot);
        if (version.isEmpty() && version.hasRelations())
            tolvik::fuzz::fail("a snapshot with relations is not empty", QString::fromStdString(body->dump()));
    }
    return 0;
}
