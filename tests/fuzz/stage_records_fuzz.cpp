// Stage records from the backend and the stage snapshots: pipelines, a task's places, gates,
// history and board pages, the moves a task write reports and the cached lists. Reading never
// throws (a page's cursor may refuse with RecordFormatError); a record written back reads back
// the same; every move reported has its four texts.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/stages/gate_state.h"
#include "models/stages/stage_board_page.h"
#include "models/stages/stage_group.h"
#include "models/stages/stage_history.h"
#include "models/stages/stage_move.h"
#include "models/stages/stage_progress.h"
#include "models/stages/subject_stage.h"
#include "services/stages/stages_service.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

namespace {

template <typename Record>
void stageRecordsFuzzRoundTrip(const tolvik::Json& input, const char* what)
{
    const Record record = Record::fromJson(input);
    const tolvik::Json form = record.toJson();
    if (!(Record::fromJson(form) == record))
        tolvik::fuzz::fail(what, QString::fromStdString(form.dump()));
}

template <typename Page>
void stageRecordsFuzzPage(const tolvik::Json& input)
{
    try {
        (void)Page::fromJson(input);
    } catch (const tolvik::RecordFormatError&) {
        const tolvik::Json* cursor = input.is_object() && input.contains("next_cursor") ? &input["next_cursor"] : nullptr;
        if (!cursor || cursor->is_string() || cursor->is_null())
            tolvik::fuzz::fail("only a cursor that is neither text nor null refuses a page",
                               QString::fromStdString(input.dump()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tolvik::Json;
    // The kept board's text form reads any bytes without throwing, as stored and as text.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)tolvik::boardColumnsFromCacheUtf8(bytes);
    (void)tolvik::boardColumnsFromCacheText(QString::fromUtf8(bytes));
    const std::optional<Json> input = tolvik::fuzz::json(data, size);
    if (!input)
        return 0;
    stageRecordsFuzzRoundTrip<tolvik::StageGroup>(*input, "a pipeline written back reads back the same");
    stageRecordsFuzzRoundTrip<tolvik::SubjectStage>(*input, "a place written back reads back the same");
    stageRecordsFuzzRoundTrip<tolvik::GateState>(*input, "gates written back read back the same");
    stageRecordsFuzzRoundTrip<tolvik::StageHistoryItem>(*input, "a history item written back reads back the same");
    stageRecordsFuzzPage<tolvik::StageHistoryPage>(*input);
    stageRecordsFuzzPage<tolvik::StageBoardPage>(*input);
    (void)tolvik::StageSetResult::fromJson(*input);

    const tolvik::SubjectStage place = tolvik::SubjectStage::fromJson(*input);
    if (tolvik::stageProgress(place).size() != place.group.stages.size())
        tolvik::fuzz::fail("one standing per stage", QString::fromStdString(input->dump()));

    for (const tolvik::StageMove& move : tolvik::StageMove::parseList(*input)) {
        if (move.taskId.isEmpty() || move.group.isEmpty() || move.fromStage.isEmpty() || move.toStage.isEmpty())
            tolvik::fuzz::fail("a reported move has its four texts", QString::fromStdString(input->dump()));
    }
    for (const Json& candidate : {*input, input->is_object() ? input->value("stage_moves", Json()) : Json()})
        (void)tolvik::StageMove::parseList(candidate);

    if (const auto groups = tolvik::stageGroupsFromCache(*input)) {
        if (!input->is_array())
            tolvik::fuzz::fail("only a list is a cached pipelines list", QString::fromStdString(input->dump()));
    }
    if (const auto places = tolvik::subjectStagesFromCache(*input)) {
        const tolvik::Json written = tolvik::subjectStagesToJson(*places);
        if (tolvik::subjectStagesFromCache(written) != places)
            tolvik::fuzz::fail("cached places written back read back the same", QString::fromStdString(written.dump()));
    }
    (void)tolvik::boardColumnsFromCache(*input);
    if (const auto board = tolvik::boardColumnsFromCache(*input)) {
        // Kept again in the column-a-line form, the board reads back with its columns.
        const auto kept = tolvik::boardColumnsFromCacheText(tolvik::boardCacheText(*board));
        if (!kept || kept->size() != board->size())
            tolvik::fuzz::fail("a kept board reads back", QString::fromStdString(input->dump()));
    }
    const tolvik::StageActivitySnapshot snapshot = tolvik::stageActivitySnapshotFromCache(*input);
    if (!input->is_object() && (!snapshot.history.isEmpty() || !snapshot.gates.isEmpty() || snapshot.nextCursor))
        tolvik::fuzz::fail("only an object is an activity snapshot", QString::fromStdString(input->dump()));
    return 0;
}
