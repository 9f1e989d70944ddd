#pragma once

#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"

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
// Tells a retry by tapped().
class InlineRetryButton : public AppInteraction
{
public:
    InlineRetryButton(const QString& message, const QString& semanticLabel, QWidget* parent = nullptr);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    QFont labelFont() const;
};

// Follow or unfollow an item (tapped() asks to switch); locked to following,
// and disabled, when the user has no choice.
class FollowToggle : public AppIconButton
{
public:
    // `key` is the control's object name ("document-follow", "goal-follow").
    explicit FollowToggle(const QString& key, QWidget* parent = nullptr);
    void setFollowState(bool following, const QString& lockReason, bool busy);
    QString label() const { return _label; }

private:
    QString _label;
};

// Reply and Delete under a comment, each only where the user may.
class CommentActions : public QWidget
{
    Q_OBJECT

public:
    CommentActions(bool canReply, bool canDelete, QWidget* parent = nullptr);

Q_SIGNALS:
    void replyRequested();
    void deleteRequested();
};

} // namespace tolvik
