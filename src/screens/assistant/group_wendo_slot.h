#pragma once

#include "models/agents/group_wendo.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class GroupWendoNotifier;
class StateContainer;

// The "Wendo" slot of a group's page: the group's assistant with "Configure",
// or "Add a Wendo" when the viewer may add one; nothing otherwise.
class GroupWendoSlot : public QWidget
{
    Q_OBJECT

public:
    GroupWendoSlot(StateContainer& state, QString workspaceId, QString groupId, QString groupName,
                   QWidget* parent = nullptr);
    ~GroupWendoSlot() override;

    // The assistant shown: the info's, else the one this slot created.
    std::optional<GroupWendo> shownWendo() const;
    // Whether anything is shown (false: an empty box).
    bool showsSlot() const { return _shown; }
    // The subtitle under the name, as drawn.
    QString subtitleText() const;
    // "<group>'s Wendo".
    QString requestedName() const;

    // Fixture screens show an add running (no failure) or failed.
    void showAddingForPreview(std::optional<QString> failure);

Q_SIGNALS:
    // "Configure": the settings location of the assistant.
    void openLocation(const QString& location);

private:
    // Adding: running (no message) or failed (with the message).
    struct Adding
    {
        QString name;
        std::optional<QString> failure;
    };

    void rebuild();
    void add();
    [[nodiscard]] QCoro::Task<void> runAdd(QString name);

    StateContainer* _state;
    QString _workspaceId;
    QString _groupId;
    QString _groupName;
    QPointer<GroupWendoNotifier> _holder;
    std::optional<GroupWendo> _created;
    std::optional<Adding> _adding;
    bool _shown = false;
    QString _subtitle;
    QVBoxLayout* _column = nullptr;
};

// Lends a group's page this slot (groupSideViewsProvider).
void installGroupWendoSlot(StateContainer& state);

} // namespace tolvik
