#pragma once

#include <QList>
#include <QString>
#include <Qt>

#include <optional>

namespace tolvik {

struct StageGroup;
struct SubjectStage;

// How one stage of a pipeline stands for one subject.
enum class StageProgress { done, current, waiting, notReached };

// "StageProgress." and the member's name.
QString stageProgressText(StageProgress progress);

// One standing per stage of the subject's group, in stage order: the current stage (done once it
// is terminal), reached stages done, the stages up to the first terminal one waiting, skipped and
// alternative ends not reached; nothing waits once the subject is in a terminal stage.
QList<StageProgress> stageProgress(const SubjectStage& subject);

// The stage a card moves to by keyboard: Alt with the right arrow one stage on, with the left
// arrow one back; none without Alt, for any other key, for a stage not in the group and past
// either end.
std::optional<QString> stageForKey(const StageGroup& group, const QString& currentStage, Qt::Key key, bool altHeld);

} // namespace tolvik
