#pragma once

#include "models/computers/cloud_computer.h"
#include "models/computers/computer_commands.h"
#include "models/computers/terminal_answers.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

// The milestones a machine being set up has passed, then the step in progress (`stepText` while
// it reports none).
class ComputerSetupChecklist : public QWidget
{
    Q_OBJECT

public:
    ComputerSetupChecklist(std::optional<SetupProgress> progress, QString stepText, QWidget* parent = nullptr);

    void setProgress(std::optional<SetupProgress> progress);
    const std::optional<SetupProgress>& progress() const { return _progress; }

private:
    void rebuild();

    std::optional<SetupProgress> _progress;
    QString _stepText;
    QVBoxLayout* _column;
};

// The set-up checklist of one execution, from the "milestone" events of its timeline, read again
// when an "execution.changed" of it says the timeline grew.
class ExecutionSetupChecklist : public QWidget
{
    Q_OBJECT

public:
    ExecutionSetupChecklist(QString executionId, ExecutionSetupSource source, QWidget* parent = nullptr);
    ~ExecutionSetupChecklist() override;

    const std::optional<SetupProgress>& progress() const { return _checklist->progress(); }
    qint64 lastSequence() const { return _lastSequence; }
    int readsStarted() const { return _readsStarted; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onEvent(const QString& kind, const Json& data);
    [[nodiscard]] QCoro::Task<void> read();

    QString _executionId;
    ExecutionSetupSource _source;
    ComputerSetupChecklist* _checklist;
    std::function<void()> _unsubscribe;
    bool _started = false;
    qint64 _lastSequence = 0;
    bool _reading = false;
    bool _again = false;
    int _readsStarted = 0;
};

} // namespace tolvik
