#include "screens/automations/process_picker.h"

#include "widgets/tasks/links/task_link_picker.h"

#include <QHash>

#include <memory>

namespace tolvik {

TaskLinkOption processPickerOption(const ProcessDocument& process)
{
    TaskLinkOption option;
    option.id = process.id;
    option.title = process.title.isEmpty() ? QStringLiteral("Untitled process") : process.title;
    if (process.visibility == QLatin1String("private"))
        option.badge = QStringLiteral("Draft");
    return option;
}

namespace {

QCoro::Task<TaskLinkPage> processPickerPage(ProcessLookups processes, std::optional<QString> teamId,
                                            std::shared_ptr<QHash<QString, ProcessDocument>> listed, QString query,
                                            std::optional<QString> cursor)
{
    const ProcessPage page = co_await processes.list(std::move(cursor), std::move(query), std::move(teamId));
    TaskLinkPage options;
    for (const ProcessDocument& process : page.items) {
        listed->insert(process.id, process);
        options.options.append(processPickerOption(process));
    }
    options.nextCursor = page.nextCursor;
    co_return options;
}

} // namespace

namespace {

// Built outside the coroutine: its lambdas copy what they need.
TaskLinkPickerOptions processPickerOptions(const ProcessPickerRequest& request, const ProcessLookups& processes,
                                           const std::shared_ptr<QHash<QString, ProcessDocument>>& listed)
{
    TaskLinkPickerOptions options;
    options.anchor = request.anchor;
    options.title = request.title;
    options.closeOnSelect = request.closeOnSelect;
    options.onRemove = request.onRemove;
    const std::optional<QString> teamId = request.teamId;
    options.searchPage = [processes, teamId, listed](QString query, std::optional<QString> cursor) {
        return processPickerPage(processes, teamId, listed, std::move(query), std::move(cursor));
    };
    return options;
}

std::function<void(QString)> processPickerOnPick(const std::shared_ptr<QHash<QString, ProcessDocument>>& listed,
                                                 const std::function<void(ProcessDocument)>& onPick)
{
    return [listed, onPick](QString id) {
        const auto it = listed->constFind(id);
        if (it != listed->constEnd() && onPick)
            onPick(*it);
    };
}

} // namespace

QCoro::Task<void> showProcessPicker(QWidget* context, ProcessPickerRequest request)
{
    // Signed out there is nothing to list.
    if (!request.processes)
        co_return;
    const ProcessLookups processes = *request.processes;
    // Every listed process by id, while the picker is open.
    auto listed = std::make_shared<QHash<QString, ProcessDocument>>();
    co_await TaskLinkPicker::show(context, request.linkedIds, QStringLiteral("process"),
                                  processPickerOnPick(listed, request.onPick),
                                  processPickerOptions(request, processes, listed));
}

} // namespace tolvik
