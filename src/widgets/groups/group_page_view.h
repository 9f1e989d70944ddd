#pragma once

#include "models/teams/group_standing.h"
#include "widgets/groups/group_people_card.h"
#include "widgets/groups/group_header.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class AnchoredMenu;
class AppIconButton;
class UserStatuses;

// Everything a group's page shows, as values.
struct GroupPageInputs
{
    bool listLoaded = false; // the workspace's group list has a value
    bool found = false;      // the workspace and the group are known
    GroupPageSource source;
    bool canConfigureWendo = false;
    QList<TeamMember> workspacePeople;
    bool shareHistoryFeature = false;
};

// What the page runs; the page keeps no data of its own.
struct GroupPageHandlers
{
    GroupAccessWrites access;
    // Makes the "People" card from its inputs and writes; none: the page shows no people card.
    std::function<GroupPeopleCard*(GroupAccessCardInputs inputs, GroupAccessWrites writes, QWidget* parent)> peopleCard;
    GroupHeaderWrites header;
    // None when deleted, else the sentence to show.
    std::function<QCoro::Task<std::optional<QString>>()> deleteGroup;
    // Makes "New group" inside this one and opens it (telling a refusal itself).
    std::function<QCoro::Task<bool>()> addGroupInside;
    std::function<QWidget*(bool value, std::function<void(bool)> set)> shareHistorySwitch;
    std::function<QWidget*()> sideSlot; // the group's assistant
    UserStatuses* presence = nullptr;
};

// One group's page: header, people, the parent's leads, the groups inside, its work and its
// assistant, laid out in one or two columns by the width it is given; `standalone` draws its
// own bar with "Back to groups".
class GroupPageView : public QWidget
{
    Q_OBJECT

public:
    GroupPageView(QString groupId, bool standalone, GroupPageHandlers handlers, QWidget* parent = nullptr);
    ~GroupPageView() override;

    void setInputs(GroupPageInputs inputs);
    const GroupPageInputs& inputs() const { return _inputs; }
    const GroupPageFacts& facts() const { return _facts; }
    QString groupId() const { return _groupId; }

    GroupHeader* header() const { return _header; }
    GroupPeopleCard* accessCard() const { return _card; }
    // The entries the group menu offers now, by identifier.
    QStringList menuEntries() const;
    bool isDeleting() const { return _deleting; }
    bool twoColumns() const { return _twoColumns; }
    int sideMargin() const { return _margin; }

    // The menu's actions.
    void openAddPeople();
    void addGroupInside();
    [[nodiscard]] QCoro::Task<void> deleteGroup();

Q_SIGNALS:
    void openLocation(const QString& location);
    void openChat(const QString& roomId);
    void configureWendo();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void buildFound();
    void relayout();
    QWidget* buildMenu();
    QWidget* buildInside();
    QWidget* buildWork();

    QString _groupId;
    bool _standalone = false;
    GroupPageHandlers _handlers;
    GroupPageInputs _inputs;
    GroupPageFacts _facts;
    bool _deleting = false;
    bool _addingInside = false;
    bool _twoColumns = true;
    int _margin = 16;
    QVBoxLayout* _outer = nullptr;
    QWidget* _bar = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _bodyColumn = nullptr;
    QBoxLayout* _columns = nullptr;
    QWidget* _main = nullptr;
    QWidget* _side = nullptr;
    QWidget* _state = nullptr; // not found or loading
    GroupHeader* _header = nullptr;
    GroupPeopleCard* _card = nullptr;
    QWidget* _note = nullptr;
    QWidget* _inside = nullptr;
    QWidget* _work = nullptr;
    QWidget* _slot = nullptr;
    QPointer<AppIconButton> _menuButton;
};

} // namespace tolvik
