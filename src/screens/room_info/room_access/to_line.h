#pragma once

#include "models/user/user.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class RetryLine;
class Spinner;
class StateContainer;
class WorkspacePeopleSearch;
class WrapRow;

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

// One offer under the line; `here` marks someone the conversation has anyway
// (shown, not pickable).
struct ToOffer
{
    bool here = false;
    User recipient;
};

// The "To" line of a new chat: the recipients as removable chips, then a field
// that searches the workspace's people for the conversation and offers a typed
// e-mail address as a guest. It shows the list it is given and reports
// additions and removals; a chip goes only when the owner drops it.
class ToLine : public QWidget
{
public:
    ToLine(StateContainer& state, ToLineConfig config, QWidget* parent = nullptr);
    ~ToLine() override;

    // A new list of recipients from the owner.
    void setRecipients(const QList<User>& recipients);
    QLineEdit* field() const { return _field; }
    // What the line offers for the text typed, in order; none below two characters.
    QList<ToOffer> offers() const;
    // Enter: picks the first offer that is not here; nothing without one or
    // without a signed-in user.
    void submit();
    bool searchLoading() const;
    // "offers", "none" (the note for no matches), "retry" or "" (nothing under the line).
    QString showing() const { return _showing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QList<ToOffer> offersFor(const std::optional<QString>& userId) const;
    std::optional<QString> signedInUserId() const;
    void pick(const User& user);
    void rebuildChips();
    void rebuild();
    QWidget* offerRow(const ToOffer& offer, const std::optional<QString>& workspaceName, QWidget* parent);

    StateContainer& _state;
    ToLineConfig _config;
    QWidget* _top = nullptr;
    WrapRow* _wrap = nullptr;
    QLineEdit* _field = nullptr;
    Spinner* _spinner = nullptr;
    QLabel* _withWendos = nullptr;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _offerColumn = nullptr;
    QLabel* _none = nullptr;
    RetryLine* _retry = nullptr;
    WorkspacePeopleSearch* _search = nullptr;
    QString _showing;
};

} // namespace tolvik
