#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tolvik {

class GroupPageView;
class StateContainer;
struct GroupNotices;
class GroupWendoNotifier;

// The window's notice bar nearest `context`, as the member actions see it; taken now.
GroupNotices groupNoticesOf(QWidget* context);

// A group's page bound to the window's group records and writes: it watches the workspace,
// the group, its people and summaries and rebuilds its view once a turn when any changes.
class GroupDetail : public QWidget
{
    Q_OBJECT

public:
    GroupDetail(StateContainer& state, QString groupId, bool standalone, QWidget* parent = nullptr);
    ~GroupDetail() override;

    GroupPageView* view() const { return _view; }
    QString groupId() const { return _groupId; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void schedule();
    void refresh();
    void go(const QString& location);

    QPointer<StateContainer> _state;
    QString _groupId;
    GroupPageView* _view = nullptr;
    QObject* _watches = nullptr; // the listens of the current workspace
    QPointer<GroupWendoNotifier> _wendo;
    QString _watchedWorkspace;
    bool _scheduled = false;
    bool _claimed = false;
};

} // namespace tolvik
