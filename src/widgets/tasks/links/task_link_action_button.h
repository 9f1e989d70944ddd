#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QString>

#include <memory>

namespace tolvik {

class SpinnerRotation;

// One extra action of the link picker: its icon at 14 and label at 12, in the
// accent colour when primary, else strong ink, at least 36 high. While its run
// is under way a spinner and "Creating…" stand in, it is dimmed to 60 % and
// takes no press.
class TaskLinkActionButton : public AppInteraction
{
    Q_OBJECT

public:
    TaskLinkActionButton(const QString& label, char32_t icon, bool primary, QWidget* parent = nullptr);
    ~TaskLinkActionButton() override;

    void setRunning(bool running);
    bool isRunning() const { return _running; }
    // What the button reads now: the label, or "Creating…" while running.
    QString shownLabel() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return _running ? 0.6 : 1.0; }

private:
    QString _label;
    char32_t _icon;
    bool _primary;
    bool _running = false;
    std::unique_ptr<SpinnerRotation> _spin;
};

} // namespace tolvik
