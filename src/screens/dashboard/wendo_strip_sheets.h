#pragma once

#include "models/dashboard/attention_answers.h"
#include "models/user/user.h"
#include "widgets/panels/show_adaptive_panel.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class StateContainer;
class WorkspacePeopleSearch;

// What the user tells the assistant the card gets wrong.
class CorrectionSheet : public QWidget
{
    Q_OBJECT

public:
    explicit CorrectionSheet(QWidget* parent = nullptr);

    AppInput* field() const { return _field; }
    AppButton* sendButton() const { return _send; }
    AppButton* cancelButton() const { return _cancel; }

Q_SIGNALS:
    // The trimmed text, or none for "Cancel".
    void finished(std::optional<QString> text);

private:
    void redraw();

    AppInput* _field = nullptr;
    AppButton* _send = nullptr;
    AppButton* _cancel = nullptr;
};

// A person or agent to hand the card to, bring in or wait on, with an
// optional note for waiting on someone.
class PersonAnswerSheet : public QWidget
{
    Q_OBJECT

public:
    struct Pick
    {
        QString actorId;
        std::optional<QString> note;
    };

    PersonAnswerSheet(StateContainer& state, AnswerId answer, QWidget* parent = nullptr);
    ~PersonAnswerSheet() override;

    AppInput* noteField() const { return _note; }
    AppInput* searchField() const { return _search; }
    // The ids of the rows listed now.
    QStringList listedIds() const { return _listedIds; }
    // The trailing word of the rows ("Hand to", ..., "Pick").
    QString actionLabel() const;
    // Chooses a listed row as a tap on it would.
    void choose(const QString& actorId);
    // Fixture screens list people without a search.
    void showResultsForPreview(QList<User> people);

Q_SIGNALS:
    void picked(const QString& actorId, const std::optional<QString>& note);

private:
    void redraw();

    StateContainer* _state;
    AnswerId _answer;
    std::unique_ptr<WorkspacePeopleSearch> _people;
    AppInput* _note = nullptr;
    AppInput* _search = nullptr;
    QVBoxLayout* _results = nullptr;
    QStringList _listedIds;
    std::optional<QList<User>> _previewResults;
};

// The panels of the two sheets (360 wide as a dialog; the person sheet's sheet
// form at least 60 % of the window high).
PanelBuilder correctionSheetBuilder();
PanelBuilder personAnswerSheetBuilder(StateContainer* state, AnswerId answer);

// Shown in an adaptive panel over `context`; none when closed without an answer.
[[nodiscard]] QCoro::Task<std::optional<QString>> showCorrectionSheet(QPointer<QWidget> context);
[[nodiscard]] QCoro::Task<std::optional<PersonAnswerSheet::Pick>> showPersonAnswerSheet(QPointer<QWidget> context,
                                                                                         StateContainer& state,
                                                                                         AnswerId answer);

} // namespace tolvik
