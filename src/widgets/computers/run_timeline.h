#pragma once

#include "models/computers/computer_commands.h"
#include "models/computers/terminal_answers.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvik {

// The latest events of an execution under its terminal: read after the last held sequence when
// made, and again whenever "execution.changed" says the timeline grew; one read at a time, the
// requests during it folded into one more.
class RunTimeline : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kShown = 40;

    RunTimeline(QString executionId, ExecutionSetupSource source, QWidget* parent = nullptr);
    ~RunTimeline() override;

    // The events on show, oldest first.
    const QList<ExecutionEvent>& entries() const { return _entries; }
    qint64 seen() const { return _seen; }
    int readsStarted() const { return _readsStarted; }
    QWidget* rows() const { return _rows; }

private:
    void onEvent(const QString& kind, const Json& data);
    [[nodiscard]] QCoro::Task<void> read();
    void rebuild();

    QString _executionId;
    ExecutionSetupSource _source;
    std::function<void()> _unsubscribe;
    QList<ExecutionEvent> _entries; // the last kShown
    qint64 _seen = 0;
    bool _reading = false;
    bool _again = false;
    int _readsStarted = 0;
    QWidget* _rows = nullptr;
    QVBoxLayout* _rowsLayout = nullptr;
};

} // namespace tolvik
