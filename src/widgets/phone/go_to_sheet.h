#pragma once

#include "widgets/phone/phone_navigation.h"
#include "widgets/ui/controls/app_interaction.h"

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>

namespace tolvik {

class PanelRoute;

// One section row of the "Go to" sheet: icon, label, the alpha mark and the
// count pill ("99+" from 100).
class GoToRow : public AppInteraction
{
public:
    GoToRow(char32_t icon, const QString& label, bool alpha, int badgeCount, QWidget* parent = nullptr);
    QString label() const { return _label; }
    // "" without a pill.
    QString pillText() const { return phoneCountText(_badgeCount); }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    char32_t _icon;
    QString _label;
    bool _alpha;
    int _badgeCount;
};

// One workspace of the switcher: avatar, title, subtitle, unread pill, selection mark.
class WorkspaceRow : public AppInteraction
{
public:
    WorkspaceRow(WorkspaceRowData data, std::optional<QPixmap> avatar, QWidget* parent = nullptr);
    const WorkspaceRowData& data() const { return _data; }
    QString pillText() const { return _data.selected ? QString() : phoneCountText(_data.unreadCount); }
    // What the avatar shows: "icon", "image" or "initial".
    QString avatarKind() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    WorkspaceRowData _data;
    std::optional<QPixmap> _avatar;
};

// The workspace switcher of the sheet: caption "Workspace", the personal
// space, then every team.
class MobileWorkspaceSwitcher : public QWidget
{
public:
    MobileWorkspaceSwitcher(PhoneWorkspaces workspaces, std::function<void()> onNavigate, QWidget* parent = nullptr);
    QList<WorkspaceRow*> rows() const { return _rows; }

private:
    QList<WorkspaceRow*> _rows;
};

// The "Go to" sheet's content: heading, workspaces, the overflow sections,
// Settings and "Send Feedback". Every row closes the sheet before it acts.
class MobileMoreSheetContent : public QWidget
{
    Q_OBJECT

public:
    MobileMoreSheetContent(PhoneNavigation navigation, PhoneWorkspaces workspaces, std::function<void()> close,
                           QWidget* parent = nullptr);
    QList<GoToRow*> sectionRows() const { return _sectionRows; }
    GoToRow* feedbackRow() const { return _feedback; }
    MobileWorkspaceSwitcher* workspaceSwitcher() const { return _switcher; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<GoToRow*> _sectionRows;
    GoToRow* _feedback = nullptr;
    MobileWorkspaceSwitcher* _switcher = nullptr;
};

// Opens the "Go to" sheet over the window of `context` (at most 85 % of its
// height); completes when it closes.
PanelRoute* openMobileMoreSheet(QWidget* context, PhoneNavigation navigation, PhoneWorkspaces workspaces);
[[nodiscard]]
QCoro::Task<void> showMobileMoreSheet(QWidget* context, PhoneNavigation navigation, PhoneWorkspaces workspaces);

} // namespace tolvik
