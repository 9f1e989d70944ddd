#pragma once

#include "models/stages/blocker.h"
#include "models/tasks/records/task.h"
#include "models/work/work_ref.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class BlockerWaitsOnField;
class PanelRoute;

// What the composer holds: the reason as typed and what the blocker waits on.
struct BlockerInput
{
    QString reason;
    std::optional<WorkRef> waitsOn;

    bool isEmpty() const { return reason.trimmed().isEmpty() && !waitsOn; }
    bool operator==(const BlockerInput&) const = default;
};

// The pill that starts a blocker's line: "Blocked" and what the line says beside it.
class BlockedPill : public QWidget
{
public:
    explicit BlockedPill(const Blocker& blocker, QWidget* parent = nullptr);

    // The reason, then what it waits on, joined with " · ".
    static QString describe(const Blocker& blocker);
    // What follows "Blocked": the lead, and what is waited on when no chip shows it.
    static QStringList pieces(const Blocker& blocker);
    const QString& shownText() const { return _text; }

private:
    QString _text;
};

// A line's busy marks, kept by blocker id while the line's write runs.
struct BlockerLineBusy
{
    bool clearing = false;
    bool makingTask = false;
    bool reminding = false;

    bool operator==(const BlockerLineBusy&) const = default;
};

// One blocker: the pill, a chip per waited-on reference, then its actions (a spinner while it is
// only local).
class BlockedLine : public QWidget
{
    Q_OBJECT

public:
    BlockedLine(const Blocker& blocker, bool canEdit, bool first, BlockerLineBusy busy, QWidget* parent = nullptr);

    const Blocker& blocker() const { return _blocker; }
    AppButton* unblockButton() const { return _unblock; }
    AppButton* makeTaskButton() const { return _makeTask; }
    AppButton* remindButton() const { return _remind; }

Q_SIGNALS:
    void unblockRequested();
    void makeTaskRequested();
    void remindRequested();
    void openTaskRequested(const QString& taskId);

private:
    Blocker _blocker;
    AppButton* _unblock = nullptr;
    AppButton* _makeTask = nullptr;
    AppButton* _remind = nullptr;
};

// The composer of a new blocker: the reason with "Save", and what it waits on below.
class BlockerReasonField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kReasonMaxLength = 2000;

    // `blurCancels`: focus leaving the empty composer (nothing lying above it) cancels.
    BlockerReasonField(BlockerInput start, bool blurCancels, QWidget* parent = nullptr);
    ~BlockerReasonField() override;

    AppInput* input() const { return _input; }
    AppButton* saveButton() const { return _save; }
    BlockerWaitsOnField* waitsOnField() const { return _waitsOn; }
    BlockerInput current() const;
    void setWaitsOn(std::optional<WorkRef> ref);
    // What "Save" and Enter do: the record as typed, unless the reason is blank.
    void submit();

Q_SIGNALS:
    void submitted(const tolvik::BlockerInput& input);
    void cancelled();
    void pickRequested(tolvik::WorkRefKind kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onFocusMoved(QWidget* now);
    bool liesOnTop() const;

    AppInput* _input = nullptr; // a child
    AppButton* _save = nullptr;
    BlockerWaitsOnField* _waitsOn = nullptr;
    std::optional<WorkRef> _waited;
    bool _blurCancels = false;
    bool _focusAsked = false;
};

// The blockers section of the task page: one line per blocker and the composer of a new one,
// inline from 768 wide, in the "Add blocker" panel below. It writes nothing itself: the screen
// that shows it hears the requests, runs them and tells back the busy marks and a failed add.
class TaskBlockers : public QWidget
{
    Q_OBJECT

public:
    explicit TaskBlockers(QWidget* parent = nullptr);
    ~TaskBlockers() override;

    // `adding`: the page's flag that the composer is open.
    void setInputs(const Task& task, bool canEdit, bool adding);
    void setBusy(const QString& blockerId, BlockerLineBusy busy);
    BlockerLineBusy busy(const QString& blockerId) const { return _busy.value(blockerId); }
    // After a failed add: the composer opens again with what the user wrote.
    void restoreInput(BlockerInput input);
    // What a picker gave: the open composer now waits on it.
    void chooseWaitsOn(const WorkRef& ref);

    const BlockerInput& savedInput() const { return _saved; }
    bool adding() const { return _adding; }
    bool composerInline() const;
    BlockerReasonField* composer() const { return _composer; }
    QList<BlockedLine*> lines() const;
    bool panelOpen() const;
    PanelRoute* panel() const;
    // The section's cancel and submit, as the composer calls them.
    void cancel();
    void submit(const BlockerInput& input);

Q_SIGNALS:
    // The page's adding flag changed here (opened, closed or reopened).
    void addingChanged(bool adding);
    // A new blocker with the reason trimmed; the saved input is already reset.
    void addRequested(const tolvik::BlockerInput& input);
    void unblockRequested(const tolvik::Blocker& blocker);
    void makeTaskRequested(const tolvik::Blocker& blocker);
    void remindRequested(const tolvik::Blocker& blocker);
    void openTaskRequested(const QString& taskId);
    // The composer asks for a picker of tasks, people or documents.
    void pickRequested(tolvik::WorkRefKind kind);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void setAdding(bool adding);
    void askForPanel();
    void openPanel();
    BlockerReasonField* makeComposer(bool blurCancels, QWidget* parent);

    Task _task;
    bool _canEdit = false;
    bool _adding = false;
    bool _wasInline = false;
    BlockerInput _saved;
    QHash<QString, BlockerLineBusy> _busy;
    QVBoxLayout* _column = nullptr;
    QPointer<BlockerReasonField> _composer;
    QPointer<PanelRoute> _panel;
    std::optional<QList<Blocker>> _shownList;
    bool _shownInline = false;
    bool _shownCanEdit = false;
};

} // namespace tolvik
