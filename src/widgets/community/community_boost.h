#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AppButton;
class AppIconButton;
class SpinnerRotation;

// Spends Influence on a post: answers (later) none on success or the message to show.
using CommunityBoostAction = std::function<QCoro::Task<std::optional<QString>>(qint64 amount)>;

// The body of the boost panel: how much Influence to spend, 1 to 10, starting at 1.
class CommunityBoostPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMin = 1;
    static constexpr int kMax = 10;
    static constexpr int kDialogWidth = 360;

    explicit CommunityBoostPanel(QWidget* parent = nullptr);

    int amount() const { return _amount; }
    AppIconButton* minusButton() const { return _minus; }
    AppIconButton* plusButton() const { return _plus; }
    AppButton* cancelButton() const { return _cancel; }
    AppButton* boostButton() const { return _boost; }
    QString amountText() const;

Q_SIGNALS:
    void chosen(int amount);
    void cancelled();

private:
    void setAmount(int amount);

    int _amount = kMin;
    AppIconButton* _minus = nullptr;
    AppIconButton* _plus = nullptr;
    QWidget* _number = nullptr;
    QWidget* _caption = nullptr;
    AppButton* _cancel = nullptr;
    AppButton* _boost = nullptr;
};

// "Boosted with 3 Influence".
QString communityBoostedText(qint64 amount);

// Opens the boost panel over `context`'s window; once an amount is chosen runs `onBoost` with it
// (telling `busyChanged` true before and false after) and tells the outcome in the window's snack bar:
// the message `onBoost` gave, or "Boosted with N Influence". Nothing more once `context` is gone.
[[nodiscard]] QCoro::Task<void> promptCommunityBoost(QWidget* context, CommunityBoostAction onBoost,
                                                     std::function<void(bool)> busyChanged = {});

// A chip with the boost icon (a spinner while busy), the count and "Boost"; a tap while not busy
// runs the boost prompt with the button's action.
class CommunityBoostButton : public QWidget
{
    Q_OBJECT

public:
    CommunityBoostButton(qint64 count, CommunityBoostAction onBoost, QWidget* parent = nullptr);
    ~CommunityBoostButton() override;

    void setCount(qint64 count);
    qint64 count() const { return _count; }
    bool isBusy() const { return _busy; }
    // What a tap does.
    void press();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setBusy(bool busy);

    qint64 _count;
    CommunityBoostAction _onBoost;
    bool _busy = false;
    std::unique_ptr<SpinnerRotation> _spinner;
};

} // namespace tolvik
