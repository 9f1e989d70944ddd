#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/wallet/wallet_records.h"
#include "providers/wallet/team_awards_notifier.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class AmountField;
class AppInput;
class CurrencyDropdown;
class KeyedList;
class SmallButton;
class StateContainer;
class Task;
class WalletPersonPicker;
class WalletRecipientSearch;

// The currencies one may award: the six fixed keys, then the workspace's token when it has one.
QStringList awardCurrencies(const std::optional<QString>& tokenKey);
// The quests the picker offers: the workspace's tasks in the store's order, those whose title
// holds the trimmed query (any case) when it is not empty.
QList<Task> matchingQuests(const QList<Task>& tasks, const QString& teamId, const QString& query);
// A quest's title as the form shows it ("Untitled quest" for an empty one).
QString questTitle(const QString& title);

// The form of the award view: person, currency, amount, reason and quest; "Award" hands a
// pending award (a new request id each time) to the workspace's awards and clears the form.
class AwardForm : public QWidget
{
    Q_OBJECT

public:
    AwardForm(StateContainer& state, QString teamId, QWidget* parent = nullptr);
    ~AwardForm() override;

    QString shownCurrency() const;
    bool canAward() const;
    void chooseRecipient(const std::optional<ChatParticipant>& person);
    void chooseQuest(const std::optional<Task>& quest);
    // Opens the quest picker; its choice is applied while the form is shown.
    void pickQuest();
    void submit();

    CurrencyDropdown* currencyChooser() const { return _currency; }
    AmountField* amountField() const { return _amount; }
    AppInput* reasonField() const { return _reason; }
    SmallButton* awardButton() const { return _award; }
    WalletPersonPicker* picker() const { return _picker; }
    QWidget* questControl() const { return _questSlot; }
    const std::optional<ChatParticipant>& recipient() const { return _recipient; }
    std::optional<QString> questId() const;

private:
    void refresh();
    void placeQuest();

    StateContainer& _state;
    QString _teamId;
    QString _chosenCurrency = QStringLiteral("credits");
    std::optional<ChatParticipant> _recipient;
    std::shared_ptr<const Task> _quest;
    WalletPersonPicker* _picker = nullptr;
    WalletRecipientSearch* _search = nullptr;
    CurrencyDropdown* _currency = nullptr;
    AmountField* _amount = nullptr;
    AppInput* _reason = nullptr;
    QWidget* _questSlot = nullptr;
    SmallButton* _award = nullptr;
};

// Awarding in the active workspace: the owners' form over the workspace's awards (being sent,
// then recorded, each undoable until the backend says otherwise), or the owners' sentence.
class AwardView : public QWidget
{
    Q_OBJECT

public:
    explicit AwardView(StateContainer& state, QWidget* parent = nullptr);
    ~AwardView() override;

    static QString ownersOnlyText() { return QStringLiteral("Only owners of this workspace can award."); }

    // Null while the owners' sentence shows.
    AwardForm* form() const { return _form; }
    KeyedList* list() const { return _list; }
    QWidget* ownersOnlyLine() const { return _ownersOnly; }
    // The shown rows' keys: "form", "heading", "pending:<id>", "award:<id>", "footer".
    QStringList rowKeys() const;
    // The recipient's name of an award line: the member's display name, else "Someone".
    QString recipientName(const std::optional<QString>& userId) const;
    // Asks, then undoes the line; a failure is told in a snack bar.
    void askUndo(const CurrencyTransaction& line);

private:
    class Rows;
    friend class Rows;
    void rebuild();
    void showState(const TeamAwardsState& state);

    StateContainer& _state;
    std::optional<QString> _teamId;
    QPointer<TeamAwardsNotifier> _awards;
    TeamAwardsState _shown;
    QObject* _watch = nullptr;
    QWidget* _ownersOnly = nullptr;
    QPointer<AwardForm> _form;
    KeyedList* _list = nullptr;
    QHash<QString, QString> _memberNames; // user id to display name
};

} // namespace tolvik
