#pragma once

#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace tolvik {

class AppButton;
class AppIconButton;
class PersonAvatar;

// Someone asking to join a call: the row of a knock toast and of the people panel's waiting list.
struct JoinRequestRowInputs
{
    QString name;
    std::optional<QString> userId;
    // The person's e-mail; "wants to join" without one.
    std::optional<QString> subtitle;
};

// The person, "Admit" and a deny button. It runs the action it is given and shows the answer in
// flight: both buttons are disabled meanwhile and the pressed one shows it is busy. The row never
// talks to the backend or hides itself; its owner tells a failure and removes answered rows.
class JoinRequestRow : public QWidget
{
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;
    enum class Answer { admit, deny };

    JoinRequestRow(JoinRequestRowInputs inputs, Action admit, Action deny, QWidget* parent = nullptr);
    ~JoinRequestRow() override;

    std::optional<Answer> answering() const { return _answering; }
    // Answers once at a time; a failure of the action is passed on after the row is usable again.
    [[nodiscard]] QCoro::Task<void> respond(Answer answer);

    AppButton* admitButton() const { return _admit; }
    AppIconButton* denyButton() const { return _deny; }
    QString subtitleText() const;

private:
    void showAnswering();

    JoinRequestRowInputs _inputs;
    Action _admitAction;
    Action _denyAction;
    std::optional<Answer> _answering;
    PersonAvatar* _avatar = nullptr;
    QLabel* _name = nullptr;
    QLabel* _subtitle = nullptr;
    AppButton* _admit = nullptr;
    AppIconButton* _deny = nullptr;
    AliveToken _alive;
};

} // namespace tolvik
