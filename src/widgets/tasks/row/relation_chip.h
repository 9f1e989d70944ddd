#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QString>
#include <QWidget>

namespace tolvik {

class AppIconButton;

// A link shown as a chip: the label opens it, the optional remove glyph
// ("Unlink <label>") takes it away. Other features reuse it for their links.
class RelationChip : public QWidget
{
    Q_OBJECT

public:
    RelationChip(const QString& label, bool removable, bool warn = false, QWidget* parent = nullptr);

    QString label() const { return _label; }
    bool removable() const { return _remove != nullptr; }
    AppInteraction* labelControl() const { return _labelControl; }
    AppIconButton* removeButton() const { return _remove; }

Q_SIGNALS:
    void tapped();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _label;
    AppInteraction* _labelControl = nullptr;
    AppIconButton* _remove = nullptr;
};

} // namespace tolvik
