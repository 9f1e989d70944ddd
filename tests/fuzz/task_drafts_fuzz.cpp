// A task's entity draft as the server sends it: the draft record read from it,
// its snapshot laid over a task, and the snapshot's entries taken as the page's
// change set for the draft. A read record carries the text ids it was sent with
// and an object snapshot, and its wire form reads back as an equal draft.
// Whatever the snapshot holds, the overlay keeps every field it does not
// draft, and the change set keeps draftable keys only, each once.
#include "support/fuzz_support.h"

#include "models/linked_work/entity_draft.h"
#include "models/tasks/records/task.h"
#include "models/tasks/records/task_draft.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> snapshot = tolvik::fuzz::json(data, size);
    if (!snapshot)
        return 0;
    if (const std::optional<tolvik::EntityDraft> record = tolvik::EntityDraft::tryFromJson(*snapshot)) {
        if (!snapshot->is_object() || record->id.toStdString() != snapshot->value("id", std::string())
            || !record->snapshot.is_object() || !record->changes.is_object())
            tolvik::fuzz::fail("a draft record keeps its sent id and object maps",
                               QString::fromStdString(snapshot->dump()));
        const std::optional<tolvik::EntityDraft> again = tolvik::EntityDraft::tryFromJson(record->toJson());
        if (!again || !(*again == *record))
            tolvik::fuzz::fail("a draft's wire form reads back as the same draft", QString::fromStdString(snapshot->dump()));
    }
    tolvik::TaskData base;
    base.id = QStringLiteral("t1");
    base.title = QStringLiteral("Stored");
    base.ownerUserId = QStringLiteral("u1");
    base.skillTags = QStringList{QStringLiteral("design")};
    const tolvik::Task task(std::move(base));
    const tolvik::Task drafted = tolvik::taskWithDraft(task, tolvik::EntityDraft{QStringLiteral("d1"), *snapshot});
    if (drafted->id != task->id || drafted->ownerUserId != task->ownerUserId || drafted->skillTags != task->skillTags)
        tolvik::fuzz::fail("a draft changes only the fields it carries", QString::fromStdString(snapshot->dump()));
    if (!snapshot->is_object())
        return 0;
    tolvik::TaskPatchMap changes;
    for (auto it = snapshot->begin(); it != snapshot->end(); ++it)
        changes.set(QString::fromStdString(it.key()), *it);
    const tolvik::Json out = tolvik::taskDraftChanges(changes);
    for (auto it = out.begin(); it != out.end(); ++it)
        if (!tolvik::draftableTaskKeys().contains(QString::fromStdString(it.key())))
            tolvik::fuzz::fail("draft changes keep draftable keys only", QString::fromStdString(out.dump()));
    return 0;
}
