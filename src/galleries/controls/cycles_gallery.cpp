#include "galleries/controls/cycles_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "utils/json/json.h"
#include "widgets/cycles/cycle_chip.h"
#include "widgets/cycles/cycle_picker.h"
#include "widgets/cycles/cycle_progress_bar.h"
#include "widgets/cycles/cycle_status_colors.h"
#include "widgets/display/cycle_progress_track.h"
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

// A status as the lens draws it: a filled dot in the status colour, and the label in its text colour.
class CyclesGalleryStatus : public QWidget
{
public:
    explicit CyclesGalleryStatus(CycleStatus status) : _status(status) { setFixedSize(120, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(CycleStatusColors::cycleStatusDotColor(_status));
        painter.drawEllipse(QRectF(0, 6, 8, 8));
        painter.setPen(CycleStatusColors::cycleStatusTextColor(_status));
        painter.drawText(QRectF(16, 0, width() - 16, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         cycleStatusLabel(_status));
    }

private:
    CycleStatus _status;
};

CycleProgress cyclesGalleryProgress(double percent, qint64 done, qint64 scope, double doneHours, double scopeHours,
                                    qint64 awaiting)
{
    CycleProgress p;
    p.percentComplete = percent;
    p.completedCount = done;
    p.scopeCount = scope;
    p.completedHours = doneHours;
    p.scopeHours = scopeHours;
    p.awaitingConfirmationCount = awaiting;
    return p;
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
    resize(760, 640);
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

    auto* statuses = new QWidget;
    auto* statusRow = new QHBoxLayout(statuses);
    statusRow->setContentsMargins(0, 0, 0, 0);
    for (const CycleStatus status :
         {CycleStatus::upcoming, CycleStatus::active, CycleStatus::cooldown, CycleStatus::completed})
        statusRow->addWidget(new CyclesGalleryStatus(status));
    cyclesGalleryRow(column, QStringLiteral("Status colours"), statuses);

    const auto addBar = [column](const QString& caption, const CycleProgress& progress) {
        auto* bar = new CycleProgressBar(progress);
        bar->setFixedWidth(380);
        cyclesGalleryRow(column, caption, bar);
    };
    addBar(QStringLiteral("Progress, nothing in scope"), CycleProgress{});
    addBar(QStringLiteral("Progress, hours and awaiting"), cyclesGalleryProgress(35, 3, 7, 3.5, 10, 2));
    addBar(QStringLiteral("Progress, by counts"), cyclesGalleryProgress(66.7, 2, 3, 0, 0, 0));
    addBar(QStringLiteral("Progress, done"), cyclesGalleryProgress(100, 5, 5, 12.25, 12.25, 0));

    for (const double percent : {140.0, -5.0}) {
        auto* track = new CycleProgressTrack(percent);
        track->setFixedWidth(380);
        cyclesGalleryRow(column, QStringLiteral("Track at %1").arg(percent), track);
    }
    column->addStretch();
}

void CyclesGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
