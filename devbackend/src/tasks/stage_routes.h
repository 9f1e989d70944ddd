#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

class Store;

// The pipelines of a workspace as stored ("stage_groups:team:" + team id): a list of group objects.
Json standInStageGroups(Store& store, const QString& teamId);
// Seeds the workspace with a "release" pipeline (draft, review, qa, shipped; terminal shipped) and
// a four-stage "delivery" one (plan, build, review, done; terminal done), unless it has pipelines.
void standInSeedStagePipelines(Store& store, const QString& teamId);
// Places a task in a stage of a pipeline of its workspace, as a stage change would (history kept).
void standInPlaceTaskStage(Store& store, const QString& taskId, const QString& teamId, const QString& groupKey,
                           const QString& stage);
// The same for a document (POST /stages with "subject_type": "document").
void standInPlaceDocumentStage(Store& store, const QString& documentId, const QString& teamId,
                               const QString& groupKey, const QString& stage);
// The stage moves a task write made: a task that became done leaves each stage it holds that is not
// terminal for the pipeline's first terminal stage. Each move as {"task_id", "title", "group",
// "from_stage", "to_stage"}; an empty list when nothing moved.
Json standInStageMovesAfterTaskWrite(Store& store, const Json& before, const Json& after);

} // namespace tolvik::devbackend
