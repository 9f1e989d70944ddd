#pragma once

#include "models/teams/team.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;

namespace tolvik {

class AdaptivePanel;

// Where a person in `current` can be moved: the groups beside it under "Beside <group>", then
// every other group in tree order (under "Other groups", or "Groups" when none are beside),
// indented by depth. Picking a row tells picked(); the panel writes nothing.
class MoveToGroupPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 360;
    static constexpr int kListHeight = 320;
    // Up to this many entries (headers counted) the list is as high as they are.
    static constexpr int kEntriesWithoutScrolling = 8;

    MoveToGroupPanel(const Team& current, const QList<Team>& groups, const QString& personName,
                     QWidget* parent = nullptr);

    // Moves the title and this body into a panel 360 wide, without action buttons.
    AdaptivePanel* intoAdaptivePanel();

    // Headers and rows of the list; 0 when there is no other group.
    int entryCount() const { return _entries; }
    // The list, or nullptr when there is no other group.
    QScrollArea* list() const { return _list; }
    QWidget* takeTitle();

Q_SIGNALS:
    void picked(const tolvik::Team& group);

private:
    QWidget* _title = nullptr;
    QScrollArea* _list = nullptr;
    int _entries = 0;
};

// Opens the panel over the window of `context`; the group picked, or none when dismissed.
[[nodiscard]] QCoro::Task<std::optional<Team>> showMoveToGroupPanel(QWidget* context, Team current,
                                                                    QList<Team> groups, QString personName);

} // namespace tolvik
