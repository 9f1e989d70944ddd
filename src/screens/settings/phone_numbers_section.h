#pragma once

#include "core/config/countries.h"
#include "models/user/user.h"
#include "providers/users/own_profile_edits.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class AppPickerField;
class StateContainer;

// "Add Phone Number": a country (India to start) and the national digits, at
// most as many as the country's numbers have. Closes with the dialling code,
// a space and the digits.
class PhoneNumberDialog : public QWidget
{
    Q_OBJECT

public:
    explicit PhoneNumberDialog(QWidget* parent = nullptr);

    Country country() const { return _country; }
    void setCountry(const Country& country);
    AppInput* numberField() const { return _number; }
    AppPickerField* countryField() const { return _countryField; }
    AppButton* addButton() const { return _add; }
    AppButton* cancelButton() const { return _cancel; }
    // The entry "Add" closes with; none while the field is empty.
    std::optional<QString> entry() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void added(const QString& entry);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> pickCountry();

    Country _country;
    AppPickerField* _countryField = nullptr;
    AppInput* _number = nullptr;
    AppButton* _cancel = nullptr;
    AppButton* _add = nullptr;
};

// Shows the dialog over the window of `context`; none when it ends without a number.
[[nodiscard]] QCoro::Task<std::optional<QString>> showAddPhoneDialog(QWidget* context);

// The signed-in user's phone numbers, each with its country's flag, with a
// delete button per number and a row to add one. Writes go through the user
// service; the list shows only what the refreshed user has.
class PhoneNumbersSection : public QWidget
{
public:
    struct Options
    {
        OwnProfileEdits edits; // empty: the window's account's users client, read at each write
        // The signed-in user and how a refreshed one replaces it; empty: the window's sign-in state.
        std::function<std::optional<User>()> currentUser;
        std::function<void(const User&)> replaceUser;
        // Asks for a new number; empty: the add dialog.
        std::function<QCoro::Task<std::optional<QString>>(QWidget*)> askNumber;
    };

    PhoneNumbersSection(StateContainer& state, Options options, QWidget* parent = nullptr);
    ~PhoneNumbersSection() override;

    // The flag of the longest dialling code the number starts with; "📞" when none.
    static QString flagForPhone(const QString& phone);

    // Asks for a number and saves the list with it appended.
    [[nodiscard]] QCoro::Task<void> addPhone();
    // Saves the list with `entry` appended (the dialog's result).
    [[nodiscard]] QCoro::Task<void> saveAdded(QString entry);
    // Saves the list without the number at `index`.
    [[nodiscard]] QCoro::Task<void> removePhone(int index);
    // Shows the current user's list again.
    void refresh();

private:
    // The whole list written; the notes for a failure and for success; a
    // number the answer must hold for the save to count.
    struct PhoneWrite
    {
        QStringList numbers;
        QString failurePrefix;
        QString done;
        std::optional<QString> mustHold;
    };
    [[nodiscard]] QCoro::Task<void> writePhones(PhoneWrite write);
    std::optional<User> currentUser() const;
    void replaceUser(const User& user);
    void showNote(const QString& text);

    StateContainer* _state;
    Options _options;
    QVBoxLayout* _column;
    QWidget* _content = nullptr;
};

} // namespace tolvik
