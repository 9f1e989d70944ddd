#include "galleries/tasks/time_tracking_gallery.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "screens/time_tracking/log_time_form.h"
#include "screens/time_tracking/time_prompts.h"
#include "widgets/display/run_pauses.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/tracked_block_line.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr qint64 kGalleryMinute = 60'000'000;

TimeEntry galleryPiece(const char* id, Instant start, std::optional<Instant> end, const char* resumes = nullptr)
{
    TimeEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.userId = QStringLiteral("me");
    entry.startedAt = start;
    entry.endedAt = end;
    entry.running = !end;
    entry.minutes = end ? end->microsSince(start) / kGalleryMinute : 0;
    entry.allocations.push_back(TimeAllocation{QStringLiteral("t1"), entry.minutes, std::nullopt, QStringLiteral("Write docs")});
    if (resumes)
        entry.resumedFromId = QString::fromLatin1(resumes);
    return entry;
}

QWidget* timeGalleryCaption(const QString& text)
{
    return new ThemedLabel(text, [] { return AppleTypography::captionStyle().toFont(); },
                           [] { return currentTokens().color(ColorRole::TextSecondary); });
}

} // namespace

TimeTrackingGallery::TimeTrackingGallery(QWidget* parent)
    : QWidget(parent), _store(std::make_unique<TimeTrackingNotifier>(TimeTrackingDeps{}))
{
    setObjectName(QStringLiteral("timeTrackingGallery"));
    resize(1100, 900);
    // A fixed moment, so the lines read the same in every screenshot.
    const Instant now = Instant::fromSeconds(1714557600);
    const auto ago = [now](qint64 minutes) { return now.plusMicros(-minutes * kGalleryMinute); };
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(12);

    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    left->addWidget(timeGalleryCaption(QStringLiteral("Log time, a problem shown")));
    LogTimeFormInputs inputs;
    inputs.taskId = QStringLiteral("t1");
    auto* form = new LogTimeForm(*_store, inputs);
    form->durationField()->setText(QStringLiteral("25h"));
    form->submitFrom(form->durationField());
    left->addWidget(form);

    const TimeRun run({galleryPiece("a", ago(180), ago(150)), galleryPiece("b", ago(140), ago(100), "a"),
                       galleryPiece("c", ago(90), ago(60), "b")});
    left->addWidget(timeGalleryCaption(QStringLiteral("Pause editor")));
    left->addWidget(new PauseEditor(*_store, run, run.pauses().front(), [] {}));
    left->addWidget(timeGalleryCaption(QStringLiteral("Stop note prompt")));
    left->addWidget(new StopNotePrompt(*_store, run.entries().back(), QStringLiteral("t1"), [] {}));
    left->addStretch(1);
    grid->addLayout(left, 0, 0);

    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    right->addWidget(timeGalleryCaption(QStringLiteral("A run's pauses, open")));
    auto* toggle = new RunPauseToggle;
    toggle->setRun(run);
    toggle->setExpanded(true);
    right->addWidget(toggle);
    auto* pauses = new RunPauseList;
    pauses->setPauses(run.pauses(), true, now);
    right->addWidget(pauses);

    right->addWidget(timeGalleryCaption(QStringLiteral("Tracked blocks")));
    const std::vector<WeekProject> projects{WeekProject{QStringLiteral("p1"), QStringLiteral("Website"), 0},
                                            WeekProject{QStringLiteral("p2"), QStringLiteral("Docs"), 0}};
    TrackedBlockLineFields running;
    running.entry = galleryPiece("r", ago(25), std::nullopt);
    running.entry.project = TimeEntryProject{QStringLiteral("p2"), QStringLiteral("Docs")};
    running.title = QStringLiteral("Write docs");
    running.tag = QStringLiteral("Timer");
    running.projects = projects;
    right->addWidget(new TrackedBlockLine(running, now));

    TrackedBlockLineFields unsorted;
    unsorted.entry = galleryPiece("u", ago(55), ago(30));
    unsorted.entry.source = QStringLiteral("activity");
    unsorted.entry.allocations.clear();
    unsorted.entry.apps = {TrackerApp{std::nullopt, QStringLiteral("Browser"), 15, {}, {}},
                           TrackerApp{std::nullopt, QStringLiteral("Editor"), 10, {}, {}}};
    unsorted.title = QStringLiteral("Unsorted");
    unsorted.projects = projects;
    unsorted.offersChooseTask = true;
    right->addWidget(new TrackedBlockLine(unsorted, now));

    TrackedBlockLineFields detailed;
    detailed.entry = galleryPiece("d", ago(120), ago(60));
    detailed.entry.source = QStringLiteral("agent");
    detailed.entry.project = TimeEntryProject{QStringLiteral("p1"), QStringLiteral("Website")};
    detailed.title = QStringLiteral("Write docs");
    detailed.tag = QStringLiteral("Agent");
    detailed.projects = projects;
    detailed.expanded = true;
    detailed.details = timeGalleryCaption(QStringLiteral("Supervised a coding agent for an hour."));
    right->addWidget(new TrackedBlockLine(detailed, now));
    right->addStretch(1);
    grid->addLayout(right, 0, 1);
}

TimeTrackingGallery::~TimeTrackingGallery() = default;

} // namespace tolvik
