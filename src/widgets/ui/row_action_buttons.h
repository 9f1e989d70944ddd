#pragma once

#include "widgets/ui/app_button.h"
#include "widgets/ui/app_interaction.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

// "Restore" for a deleted item: runs the restore once, busy until it ends.
class RestoreButton : public AppInteraction
{
public:
    using RestoreFn = std::function<QCoro::Task<void>()>;
    explicit RestoreButton(RestoreFn onRestore, QWidget* parent = nullptr);

    bool isBusy() const { return _busy; }
    // Runs the restore unless one is running; a failure ends the busy state and
    // is raised again.
    [[nodiscard]] QCoro::Task<void> restore();

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    void setBusy(bool busy);
    QFont labelFont() const;

    RestoreFn _onRestore;
    bool _busy = false;
    SpinnerRotation _spinner;
};

// "Retry" after a failure, in the error colour; the failure text is its tooltip.
class InlineRetryButton : public AppInteraction
{
public:
    InlineRetryButton(const QString& message, const QString& semanticLabel, std::function<void()> onRetry,
                      QWidget* parent = nullptr);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    QFont labelFont() const;
};

// Follow or unfollow an item; locked to following when the user has no choice.
class FollowToggle : public AppIconButton
{
public:
    // `key` is the control's object name ("document-follow", "goal-follow").
    explicit FollowToggle(const QString& key, QWidget* parent = nullptr);
    void setFollowState(bool following, const QString& lockReason, bool busy, std::function<void()> onToggle);
    QString label() const { return _label; }

private:
    QString _label;
};

// Reply and Delete under a comment, each only when its action is given.
class CommentActions : public QWidget
{
public:
    CommentActions(std::function<void()> onReply, std::function<void()> onDelete, QWidget* parent = nullptr);
};

} // namespace tolvik
