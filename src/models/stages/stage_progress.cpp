#include "models/stages/stage_progress.h"

#include "models/stages/subject_stage.h"

namespace tolvik {

QString stageProgressText(StageProgress progress)
{
    switch (progress) {
    case StageProgress::done:
        return QStringLiteral("StageProgress.done");
    case StageProgress::current:
        return QStringLiteral("StageProgress.current");
    case StageProgress::waiting:
        return QStringLiteral("StageProgress.waiting");
    case StageProgress::notReached:
        return QStringLiteral("StageProgress.notReached");
    }
    return {};
}

QList<StageProgress> stageProgress(const SubjectStage& subject)
{
    const StageGroup& group = subject.group;
    const qsizetype count = group.stages.size();
    qsizetype current = -1;
    qsizetype firstTerminal = -1;
    for (qsizetype i = 0; i < count; ++i) {
        const QString& key = group.stages.at(i).key;
        if (current < 0 && key == subject.stage)
            current = i;
        if (firstTerminal < 0 && group.isTerminal(key))
            firstTerminal = i;
    }
    if (firstTerminal < 0)
        firstTerminal = count - 1;
    const bool finished = group.isTerminal(subject.stage);
    QList<StageProgress> out;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (i == current)
            out.append(finished ? StageProgress::done : StageProgress::current);
        else if (subject.reachedStages.contains(group.stages.at(i).key))
            out.append(StageProgress::done);
        else if (finished || (current >= 0 && i < current) || i > firstTerminal)
            out.append(StageProgress::notReached);
        else
            out.append(StageProgress::waiting);
    }
    return out;
}

std::optional<QString> stageForKey(const StageGroup& group, const QString& currentStage, Qt::Key key, bool altHeld)
{
    if (!altHeld)
        return std::nullopt;
    int step = 0;
    if (key == Qt::Key_Right)
        step = 1;
    else if (key == Qt::Key_Left)
        step = -1;
    else
        return std::nullopt;
    qsizetype index = -1;
    for (qsizetype i = 0; i < group.stages.size(); ++i) {
        if (group.stages.at(i).key == currentStage) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return std::nullopt;
    const qsizetype target = index + step;
    if (target < 0 || target >= group.stages.size())
        return std::nullopt;
    return group.stages.at(target).key;
}

} // namespace tolvik
