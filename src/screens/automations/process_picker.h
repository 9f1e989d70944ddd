#pragma once

#include "models/processes/process_records.h"
#include "providers/processes/process_providers.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

struct TaskLinkOption;

// A listed process as the picker offers it: "Untitled process" for an empty
// title, "Draft" for a private one.
TaskLinkOption processPickerOption(const ProcessDocument& process);

struct ProcessPickerRequest
{
    QStringList linkedIds;
    std::function<void(QString id)> onRemove;
    std::function<void(ProcessDocument process)> onPick;
    std::optional<ProcessLookups> processes; // none (signed out): nothing is shown
    std::optional<QString> teamId;
    bool closeOnSelect = false;
    QString title; // empty: the picker's own
    QWidget* anchor = nullptr;
};

// The one picker of processes: pages of the workspace's processes from the
// service (none, signed out: nothing is shown); a pick hands over the listed process (an id never
// listed does nothing).
[[nodiscard]] QCoro::Task<void> showProcessPicker(QWidget* context, ProcessPickerRequest request);

} // namespace tolvik
