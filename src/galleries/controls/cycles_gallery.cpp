#include "galleries/controls/cycles_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "utils/json/json.h"
#include "widgets/cycles/cycle_chip.h"
#include "widgets/cycles/cycle_picker.h"
#include "widgets/ui/text/app_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Cycle cyclesGalleryCycle(const char* id, qint64 number, CycleStatus status, const char* name = "")
{
    Cycle cycle;
    cycle.id = QString::fromUtf8(id);
    cycle.number = number;
    cycle.status = status;
    cycle.name = QString::fromUtf8(name);
    return cycle;
}

void cyclesGalleryRow(QVBoxLayout* column, const QString& caption, QWidget* shown)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* label = new SectionLabel(caption);
    label->setFixedWidth(220);
    row->addWidget(label);
    row->addWidget(shown);
    row->addStretch();
    column->addLayout(row);
}

} // namespace

CyclesGallery::CyclesGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cycles-gallery"));
    resize(760, 360);
    const QList<Cycle> cycles{cyclesGalleryCycle("c7", 7, CycleStatus::completed, "Launch prep"),
                              cyclesGalleryCycle("c8", 8, CycleStatus::active),
                              cyclesGalleryCycle("c9", 9, CycleStatus::upcoming, "Polish")};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* chip = new CycleChip;
    chip->setWindowWidth(1280);
    chip->setCycleLabel(cycles.at(1).label());
    cyclesGalleryRow(column, QStringLiteral("Row chip"), chip);

    auto* current = new CyclePicker;
    current->setCycles(cycles);
    current->setCurrentCycleId(QStringLiteral("c9"));
    current->setTaskIds({QStringLiteral("t1")});
    cyclesGalleryRow(column, QStringLiteral("Picker, upcoming cycle"), current);

    auto* done = new CyclePicker;
    done->setCycles(cycles);
    done->setCurrentCycleId(QStringLiteral("c7"));
    done->setTaskIds({QStringLiteral("t1")});
    cyclesGalleryRow(column, QStringLiteral("Picker, completed cycle"), done);

    auto* bulk = new CyclePicker;
    bulk->setCycles(cycles);
    bulk->setTriggerLabel(QStringLiteral("Move to cycle"));
    bulk->setTaskIds({QStringLiteral("t1"), QStringLiteral("t2")});
    cyclesGalleryRow(column, QStringLiteral("Bulk bar button"), bulk);

    auto* busy = new CyclePicker;
    busy->setCycles(cycles);
    busy->setTriggerLabel(QStringLiteral("Move to cycle"));
    busy->setTaskIds({QStringLiteral("t1")});
    busy->setBusy(true);
    cyclesGalleryRow(column, QStringLiteral("Bulk bar button, moving"), busy);
    column->addStretch();
}

void CyclesGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
