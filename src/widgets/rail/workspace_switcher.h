#pragma once

#include "widgets/rail/workspace_switcher_source.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvik {

class AnchoredMenu;

// One 48-point row of the switcher's menu (a workspace, or "Create workspace").
class SwitcherMenuRow : public AppInteraction
{
public:
    explicit SwitcherMenuRow(SwitcherEntry entry, QWidget* parent = nullptr);
    const SwitcherEntry& entry() const { return _entry; }

protected:
    QSize contentSize() const override { return {224, 48}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    SwitcherEntry _entry;
};

// The top of the rail: the active workspace's mark and, when the rail is
// open, its name; a tap opens the menu of workspaces. Opening the menu widens
// the rail; closing it narrows the rail unless the pointer is on it.
class WorkspaceSwitcher : public QWidget
{
    Q_OBJECT

public:
    explicit WorkspaceSwitcher(WorkspaceSwitcherSource* source, QWidget* parent = nullptr);
    ~WorkspaceSwitcher() override;

    void setReveal(double reveal);
    AnchoredMenu* menu() const { return _menu; }
    bool isMenuOpen() const;
    void openMenu();
    // Runs the choice of a menu value, as a tap on its row does.
    void choose(const QString& value);
    // Whether the rail is still shown (the creation flow checks it).
    void setStillShown(std::function<bool()> shown) { _stillShown = std::move(shown); }

Q_SIGNALS:
    void menuOpenChanged(bool open);

private:
    class Trigger;
    void switchTo(const QString& id);

    QPointer<WorkspaceSwitcherSource> _source;
    AnchoredMenu* _menu = nullptr;
    Trigger* _trigger = nullptr;
    std::function<bool()> _stillShown;
};

} // namespace tolvik
