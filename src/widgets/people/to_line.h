#pragma once

#include "models/user/user.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;
class QHBoxLayout;

namespace tolvik {

class StateContainer;
class WorkspacePeopleSearch;

struct ToLineConfig
{
    std::optional<QString> teamId;
    QList<User> recipients;
    std::function<void(const User&)> onAdd;
    std::function<void(const QString& userId)> onRemove;
    std::optional<QString> ownAgentId;
    bool autofocus = false;
    bool wide = true;
};

// The "To" line of a new chat: the recipients as removable chips, then a field
// that searches the workspace's people and offers a typed e-mail address as a
// guest. It shows the list it is given and reports additions and removals.
class ToLine : public QWidget
{
public:
    ToLine(StateContainer& state, ToLineConfig config, QWidget* parent = nullptr);
    ~ToLine() override;

    // A new list of recipients from the owner.
    void setRecipients(const QList<User>& recipients);
    QLineEdit* field() const { return _field; }
    // What the line offers for the text typed, in order.
    QList<User> offers() const;
    // Picks the first offer (Enter); nothing without one.
    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void pick(const User& user);
    void rebuildChips();
    void rebuildOffers();

    StateContainer& _state;
    ToLineConfig _config;
    QHBoxLayout* _chips = nullptr;
    QLineEdit* _field = nullptr;
    QWidget* _offers = nullptr;
    QVBoxLayout* _offerColumn = nullptr;
    WorkspacePeopleSearch* _search = nullptr;
};

} // namespace tolvik
