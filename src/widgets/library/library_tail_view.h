#pragma once

#include "models/library/library_rows.h"
#include "widgets/ui/controls/app_interaction.h"

#include <memory>

namespace tolvik {

class SpinnerRotation;

// The row after a level: a spinner while it loads with nothing yet, else "Couldn't load. Try
// again" or "Show more" as a button (tapped() asks for the level again or its next page).
// Indented by depth × 12 + 24.
class LibraryTailView : public AppInteraction
{
    Q_OBJECT

public:
    explicit LibraryTailView(QWidget* parent = nullptr);
    ~LibraryTailView() override;

    void setTail(LibraryTailRow tail);
    const LibraryTailRow& tail() const { return _tail; }
    // The button's text; empty for the spinner.
    QString text() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    LibraryTailRow _tail;
    std::unique_ptr<SpinnerRotation> _spinner;
};

} // namespace tolvik
