#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class GroupDetail;
class GroupTreeList;
class GroupsOverview;
class RouterView;
class StateContainer;

// The Groups tab: on wide windows the tree in a resizable pane beside the overview or the
// open group's page, inside the Team frame; on narrow ones the tree alone, or the group's page
// on its own.
class GroupsScreen : public QWidget
{
    Q_OBJECT

public:
    GroupsScreen(StateContainer& state, std::optional<QString> groupId, QWidget* parent = nullptr);
    ~GroupsScreen() override;

    // Another group (or none) in place: the tree keeps its search and collapsed sets.
    void setGroupId(std::optional<QString> groupId);
    std::optional<QString> groupId() const { return _groupId; }
    bool wide() const { return _wide; }
    GroupTreeList* tree() const { return _tree; }
    GroupsOverview* overview() const { return _overview; }
    GroupDetail* detail() const { return _detail; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void placeRight();
    void feed();
    void claimNav();
    void openGroup(const QString& groupId);

    QPointer<StateContainer> _state;
    std::optional<QString> _groupId;
    bool _wide = true;
    QVBoxLayout* _column = nullptr;
    QWidget* _frame = nullptr;
    QWidget* _right = nullptr;
    QVBoxLayout* _rightColumn = nullptr;
    GroupTreeList* _tree = nullptr;
    GroupsOverview* _overview = nullptr;
    GroupDetail* _detail = nullptr;
    bool _claimed = false;
};

// The Team area's pages: "GroupsScreen" (one page for every group on wide windows),
// "PeopleScreen" and "TeamLinkRedirect".
void installTeamPages(RouterView& router, StateContainer& state);

} // namespace tolvik
