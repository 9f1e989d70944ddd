#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tolvik {

class AppButton;
class AppIconButton;
class AppInput;
class PanelRoute;
class StateContainer;

// Leaves a commendation on a person's profile: one to five stars and an
// optional review. A refusal shows in a snack bar and the sheet stays open.
class CommendationSheet : public QWidget
{
    Q_OBJECT

public:
    CommendationSheet(StateContainer& state, QString targetUserId, PanelRoute* route = nullptr,
                      QWidget* parent = nullptr);

    int rating() const { return _rating; }
    // A chosen rating changes to any other number of stars, never back to none.
    void setRating(int rating);
    bool isSubmitting() const { return _submitting; }
    const QList<AppIconButton*>& stars() const { return _stars; }
    AppInput* reviewField() const { return _review; }
    AppButton* submitButton() const { return _submit; }

    [[nodiscard]] QCoro::Task<void> submit();

    // Opens the sheet over `context`'s window; completes when it closes.
    [[nodiscard]] static QCoro::Task<void> show(QWidget* context, StateContainer& state, QString targetUserId);

private:
    void refresh();

    StateContainer& _state;
    QString _targetUserId;
    QPointer<PanelRoute> _route;
    QList<AppIconButton*> _stars;
    AppInput* _review;
    AppButton* _submit;
    int _rating = 0;
    bool _submitting = false;
};

} // namespace tolvik
