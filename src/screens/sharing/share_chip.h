#pragma once

#include "models/sharing/access_level.h"
#include "models/sharing/share_sources.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvik {

class AnchoredMenu;
class AudienceMenu;
class StateContainer;

// The pill of the share chip: icon, label, optional caret; compact shows a
// 44-point circle with the icon alone.
class SharePill : public QWidget
{
    Q_OBJECT

public:
    SharePill(QString label, char32_t icon, std::function<void()> onTap, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    void setIcon(char32_t icon);
    void setDimmed(bool dimmed);
    void setCompact(bool compact);
    void setCaret(bool caret);
    void setAccessibleLabel(const QString& label);
    const QString& label() const { return _label; }
    bool dimmed() const { return _dimmed; }
    bool compact() const { return _compact; }
    bool caret() const { return _caret; }
    bool hasTap() const { return bool(_onTap); }
    void tap();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString _label;
    char32_t _icon;
    std::function<void()> _onTap;
    bool _dimmed = false;
    bool _compact = false;
    bool _caret = false;
    bool _hovered = false;
};

// Who can open an item, as a chip in its header; a tap opens the audience menu.
class ShareChip : public QWidget
{
public:
    // None: the item's team candidates (itemTeamCandidatesProvider).
    using Candidates = std::function<QList<AccessCandidate>()>;
    ShareChip(StateContainer& state, AccessTarget target, std::function<void()> openAccess, Candidates candidates,
              QWidget* parent = nullptr);
    ~ShareChip() override;

    // The pill shown now (none after a refusal).
    SharePill* pill() const { return _pill; }
    // The audience menu, while a summary that is not locked is shown.
    AudienceMenu* audienceMenu() const;
    AnchoredMenu* menu() const;

private:
    void rebuild();
    void clearContent();

    QPointer<StateContainer> _state;
    AccessTarget _target;
    std::function<void()> _openAccess;
    Candidates _candidates;
    QPointer<SharePill> _pill;
    QPointer<AudienceMenu> _audience;
    QPointer<QWidget> _content;
};

} // namespace tolvik
