// Suggested subtasks as the enrich answer carries them, read as the suggestion store reads them,
// key results text as anyone can type it, counted and ticked, and a task's decisions list.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/tasks/editor/key_results.h"
#include "models/tasks/records/task_decision.h"
#include "models/tasks/editor/task_suggestion.h"
#include "utils/json/json_read.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = tolvik::fuzz::text(data, size);
    const QList<tolvik::KeyResultLine> lines = tolvik::parseKeyResults(text);
    for (int i = 0; i < lines.size() && i < 4; ++i)
        (void)tolvik::toggleKeyResult(text, i, !lines.at(i).done);
    if (const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size)) {
        const tolvik::Json* answer = tolvik::JsonRead::object(*json, "data");
        for (const tolvik::Json& entry : tolvik::JsonRead::objectList(answer ? *answer : *json, "suggestions")) {
            try {
                (void)qHash(tolvik::TaskSuggestion::fromJson(entry));
            } catch (const tolvik::RecordFormatError&) {
                // A refused entry is skipped, as the store skips it.
            }
        }
        try {
            for (const tolvik::TaskDecision& decision : tolvik::taskDecisionsFromBody(*json))
                (void)decision.summary.size();
        } catch (const tolvik::TaskDecisionFormatError&) {
            // A malformed list is a failed read, as the decisions section takes it.
        }
    }
    return 0;
}
