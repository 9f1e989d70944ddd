#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QString>

namespace tolvik {

// A small rounded chip with a label; selected chips are tinted with the
// accent. A tap emits tapped().
class LibraryChip : public AppInteraction
{
    Q_OBJECT

public:
    explicit LibraryChip(QString label, bool selected = false, QWidget* parent = nullptr);

    QString label() const { return _label; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    QString _label;
    bool _selected;
};

} // namespace tolvik
