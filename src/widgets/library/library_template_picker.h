#pragma once

#include "models/library/library_templates.h"
#include "widgets/ui/controls/app_interaction.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace tolvik {

// One template of the picker: its icon in the primary colour, 12 points, then its name.
class LibraryTemplateRow : public AppInteraction
{
    Q_OBJECT

public:
    explicit LibraryTemplateRow(LibraryTemplate value, QWidget* parent = nullptr);
    const LibraryTemplate& value() const { return _value; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    LibraryTemplate _value;
};

// The picker's body: one row per built-in template, in order.
class LibraryTemplateList : public QWidget
{
    Q_OBJECT

public:
    explicit LibraryTemplateList(QWidget* parent = nullptr);
    const QList<LibraryTemplateRow*>& rows() const { return _rows; }

Q_SIGNALS:
    void chosen(const tolvik::LibraryTemplate& value);

private:
    QList<LibraryTemplateRow*> _rows;
};

// "Choose a Template" as an adaptive panel over the window of `context`; none when dismissed.
[[nodiscard]] QCoro::Task<std::optional<LibraryTemplate>> pickLibraryTemplate(QWidget* context);

} // namespace tolvik
