#pragma once

#include "models/mail/managed_mail_address.h"
#include "models/ways_in/room_intake.h"
#include "providers/room_info/ways_in_lookups.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class AppMenuField;
class StateContainer;
class WaysInRow;

// Binds a managed address to the room, or makes a new one on the workspace's
// hosted-mail tool. Loads its candidates and offer afresh each time it shows.
class IntakePicker : public QWidget
{
public:
    using Choose = std::function<void(std::optional<QString> addressId, std::optional<HostedIntakeAddress> create)>;

    IntakePicker(WaysInLookups lookups, std::optional<QString> teamId, Choose choose, std::function<void()> cancel,
                 QWidget* parent = nullptr);

    void setBusy(bool busy);
    [[nodiscard]] QCoro::Task<void> load();

    bool loaded() const { return _candidates.has_value() || _loadError.has_value(); }
    const std::optional<HostedMailOffer>& offer() const { return _offer; }
    void chooseAddress(const QString& addressId);
    void chooseDomain(const QString& domain);
    void setName(const QString& name);
    AppButton* useButton() const { return _use; }
    AppButton* createButton() const { return _create; }
    AppButton* cancelButton() const { return _cancel; }

private:
    void render();
    void refreshButtons();

    WaysInLookups _lookups;
    std::optional<QString> _teamId;
    Choose _choose;
    std::function<void()> _cancelAction;
    bool _busy = false;
    std::optional<QList<ManagedMailAddress>> _candidates;
    std::optional<HostedMailOffer> _offer;
    std::optional<QString> _loadError;
    std::optional<QString> _chosenAddress;
    std::optional<QString> _chosenDomain;
    QString _name;

    QVBoxLayout* _column = nullptr;
    AppButton* _use = nullptr;
    AppButton* _create = nullptr;
    AppButton* _cancel = nullptr;
    AppInput* _nameInput = nullptr;
};

// The room's mail intake address: the bound addresses with "Copy", and for
// room administrators "Remove" or "Add email address" with its picker.
class IntakeAddressRow : public QWidget
{
public:
    IntakeAddressRow(StateContainer& state, QString roomId, std::optional<QString> teamId, bool isAdmin,
                     QWidget* parent = nullptr);

    bool pickerOpen() const { return _pickerOpen; }
    IntakePicker* picker() const { return _picker; }
    WaysInRow* row() const { return _row; }
    void openPicker();
    void closePicker();

private:
    void render();
    [[nodiscard]] QCoro::Task<void> choose(std::optional<QString> addressId, std::optional<HostedIntakeAddress> create);

    QPointer<StateContainer> _state;
    QString _roomId;
    std::optional<QString> _teamId;
    bool _isAdmin;
    bool _pickerOpen = false;
    QPointer<IntakePicker> _picker;
    WaysInRow* _row = nullptr;
};

} // namespace tolvik
