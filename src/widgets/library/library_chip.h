#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QString>

namespace tolvik {

// A fully rounded choice chip: ink 12 when selected, 8 while hot, 5 otherwise, the label in the
// caption style. A tap emits tapped(); a chip made not pressable keeps its look but takes none.
class LibraryChip : public AppInteraction
{
    Q_OBJECT

public:
    explicit LibraryChip(QString label, bool selected = false, QWidget* parent = nullptr);

    QString label() const { return _label; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    void setPressable(bool pressable) { setTapAvailable(pressable); }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    // Only the caller's disabling dims it; a chip that is not pressable keeps its look.
    double paintOpacity() const override { return interactionEnabled() ? 1.0 : 0.5; }

private:
    QString _label;
    bool _selected;
};

} // namespace tolvik
