#pragma once

#include "models/linked_work_views/linked_work_view.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;
class QScrollArea;

namespace tolvik {

class StateContainer;
template <typename T>
class ComputedNotifier;

// What a host hands the linked-work list: the view, the actions it supports and a few flags.
struct LinkedWorkListInputs
{
    LinkedWorkView view;
    std::function<void(const ChatRoom& thread)> onOpenThread;
    std::function<void(const QString& taskId)> onOpenTask; // also goals without onOpenGoal
    std::function<void(const QString& goalId)> onOpenGoal;
    std::function<void(const QString& documentId)> onOpenPage;
    std::function<void()> onOpenPinned;
    std::function<void()> onNew;
    std::function<void()> onMoreTasks;
    std::function<void()> onRetry;
    std::function<void()> onLink;
    QString newLabel;
    bool starting = false;
    bool openingPinned = false;
    bool showAlpha = false;
    std::optional<QString> selectedThreadId;
    int bottomSpace = 0;
    bool embedded = false; // natural height inside another scroll view
    // The room whose computer may show in a last section (RoomComputerSection::shows decides).
    std::optional<QString> computerRoomId;
};

// The one view that draws a LinkedWorkView: goals, conversations, tasks, pages and the room's
// computer, each section with its header, rows folded after five and notes. It never loads or
// navigates by itself: every tap calls exactly one of the host's actions. Redrawn when the rooms
// list or a listed thread's agent activity changes.
class LinkedWorkList : public QWidget
{
public:
    static constexpr int kFoldLimit = 5;

    LinkedWorkList(StateContainer& state, LinkedWorkListInputs inputs, QWidget* parent = nullptr);
    // The computer section's view is made here; tests and galleries may give their own.
    using ComputerSection = std::function<QWidget*(StateContainer& state, const QString& roomId)>;
    void setComputerSection(ComputerSection section);
    ~LinkedWorkList() override;

    void setInputs(LinkedWorkListInputs inputs);
    const LinkedWorkListInputs& inputs() const { return _inputs; }
    // The threads in the order drawn, with their crumbs.
    const QList<ChatRoom>& orderedThreads() const;
    // The keys of the sections drawn, top to bottom.
    QStringList sectionKeys() const;

private:
    struct Prepared;
    void watch();
    void rebuild();
    void build(QVBoxLayout* column, const Prepared& prepared);

    QPointer<StateContainer> _state;
    LinkedWorkListInputs _inputs;
    std::unique_ptr<ComputedNotifier<std::shared_ptr<const Prepared>>> _prepared;
    QMetaObject::Connection _listener;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QStringList _sections;
    ComputerSection _computerSection;
};

// A goal's progress: done × 100 ÷ total, halves up, and "%"; none below a total of 1.
std::optional<QString> linkedGoalPercent(const LinkedGoal& goal);

} // namespace tolvik
