#include "galleries/tasks/task_sections_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/records/task.h"
#include "utils/async/completer.h"
#include "widgets/task_editor/task_section_error.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/tasks/links/task_link_picker.h"
#include "widgets/ui/controls/app_tag.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace task_sections_gallery_detail {

constexpr char32_t kDocumentGlyph = 0xE0CC;
constexpr char32_t kThreadGlyph = 0xE117;
constexpr char32_t kTerminalGlyph = 0xE180;

TaskEntityRowInputs galleryRow(const char* title, char32_t icon)
{
    TaskEntityRowInputs inputs;
    inputs.title = QString::fromUtf8(title);
    inputs.icon = icon;
    inputs.opens = true;
    inputs.movable = true;
    inputs.removable = true;
    return inputs;
}

QWidget* rowsColumn(bool narrow)
{
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto add = [column](TaskEntityRowInputs inputs, bool hovered = false, QWidget* trailing = nullptr) {
        auto* row = new TaskEntityRow(std::move(inputs));
        // As with a mouse on a wide window: controls wait for hover.
        row->setHoverAvailable(true);
        row->setHovered(hovered);
        if (trailing)
            row->setTrailing(trailing);
        column->addWidget(row);
    };
    TaskEntityRowInputs plain = galleryRow("Launch checklist", kDocumentGlyph);
    plain.subtitle = QStringLiteral("Updated 2 hours ago");
    add(plain);
    TaskEntityRowInputs hovered = galleryRow("Design review notes", kDocumentGlyph);
    hovered.subtitle = QStringLiteral("Hovered: the controls show");
    add(hovered, true);
    TaskEntityRowInputs fresh = galleryRow("#launch-week", kThreadGlyph);
    fresh.status = QStringLiteral("Maya: the build is green");
    fresh.unreadCount = 3;
    fresh.meta = QStringLiteral("Thread");
    add(fresh);
    TaskEntityRowInputs counted = galleryRow("#support", kThreadGlyph);
    counted.unreadCount = 12;
    add(counted);
    TaskEntityRowInputs failed = galleryRow("Release script", kTerminalGlyph);
    failed.error = QStringLiteral("Couldn't reach the computer");
    failed.status = QStringLiteral("never shown beside an error");
    add(failed);
    TaskEntityRowInputs loading = galleryRow("Importing spec.pdf", kDocumentGlyph);
    loading.busy = true;
    loading.removable = false;
    loading.movable = false;
    add(loading);
    TaskEntityRowInputs removing = galleryRow("Old onboarding doc", kDocumentGlyph);
    removing.removing = true;
    add(removing);
    TaskEntityRowInputs tagged = galleryRow(narrow ? "Nightly run" : "Nightly run with a long name that cuts off",
                                            kTerminalGlyph);
    tagged.meta = QStringLiteral("Running");
    tagged.note = QStringLiteral("3 min");
    tagged.titleSize = 12;
    tagged.controlInk = 20;
    const AppTokens& tokens = currentTokens();
    add(tagged, false, new TagPill(QStringLiteral("agent"), tokens.ink(50), tokens.ink(8), std::nullopt, {}));
    return rows;
}

QWidget* buttonsRow()
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* soft = new TaskSectionSoftButton(QStringLiteral("Open all"));
    soft->setIcon(0xE0E8);
    auto* pill = new TaskSectionSoftButton(QStringLiteral("Invite"));
    pill->setPill(true);
    auto* busy = new TaskSectionSoftButton(QStringLiteral("Syncing"));
    busy->setIcon(0xE0E8);
    busy->setBusy(true);
    auto* busyPill = new TaskSectionAddPill(QStringLiteral("Add thread"));
    busyPill->setBusy(true);
    for (QWidget* widget : std::initializer_list<QWidget*>{soft, pill, busy, busyPill})
        row->addWidget(widget);
    row->addStretch(1);
    return line;
}

QWidget* kitColumn(bool narrow)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(rowsColumn(narrow));
    column->addWidget(buttonsRow());
    column->addWidget(new TaskSectionError(QStringLiteral("Couldn't load documents")));
    column->addWidget(new TaskSectionError(QStringLiteral("Couldn't load threads"), true));
    auto* section = new TaskSection(QStringLiteral("Documents"), body, 3);
    auto* add = new TaskSectionAddPill(QStringLiteral("Add document"));
    add->setSemanticLabel(QStringLiteral("Add or remove documents"));
    section->setTrailing(add);
    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 16, 0, 0);
    pageColumn->setSpacing(0);
    pageColumn->addWidget(section);
    auto* empty = new TaskSection(QStringLiteral("Threads"), new TaskSectionAddPill(QStringLiteral("Link thread")), 0);
    pageColumn->addWidget(empty);
    auto* foot = new QWidget;
    auto* footRow = new QHBoxLayout(foot);
    footRow->setContentsMargins(0, 0, 0, 0);
    footRow->addWidget(new TaskAddSectionButton);
    footRow->addStretch(1);
    pageColumn->addWidget(new TaskContentColumn(foot));
    pageColumn->addStretch(1);
    if (narrow)
        return new TaskNarrowColumn(page);
    return page;
}

void paintCardBehind(QWidget* widget)
{
    QPainter painter(widget);
    painter.fillRect(widget->rect(), currentTokens().colors.systemBackground);
}

TaskLinkOption galleryOption(const QString& id, const char* title, std::optional<QString> section = std::nullopt)
{
    TaskLinkOption option;
    option.id = id;
    option.title = QString::fromUtf8(title);
    option.section = std::move(section);
    return option;
}

// A card around one picker body, as the anchored popover draws it.
class PickerCard final : public QWidget
{
public:
    explicit PickerCard(QWidget* body)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->addWidget(body);
        setFixedWidth(300);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
        painter.fillPath(path, tokens.color(ColorRole::RaisedSurface));
        painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
        painter.drawPath(path);
    }
};

} // namespace task_sections_gallery_detail

TaskSectionsGallery::TaskSectionsGallery(QWidget* parent) : QWidget(parent)
{
    namespace d = task_sections_gallery_detail;
    setObjectName(QStringLiteral("task-sections-gallery"));
    resize(1180, 820);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 16, 0);
    row->setSpacing(16);
    row->addWidget(d::kitColumn(false), 3);
    auto* narrow = d::kitColumn(true);
    narrow->setFixedWidth(340);
    row->addWidget(narrow);
}

void TaskSectionsGallery::paintEvent(QPaintEvent*)
{
    task_sections_gallery_detail::paintCardBehind(this);
}

TaskLinkPickerGallery::TaskLinkPickerGallery(QWidget* parent) : QWidget(parent)
{
    namespace d = task_sections_gallery_detail;
    setObjectName(QStringLiteral("task-link-picker-gallery"));
    resize(680, 960);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(24);

    // Tasks: the built-in search's answer, with an extra action and one linked row.
    TaskLinkPickerOptions tasks;
    TaskLinkAction create;
    create.label = QStringLiteral("New task");
    create.icon = 0xE13D;
    create.primary = true;
    TaskLinkAction running;
    running.label = QStringLiteral("From template");
    running.icon = 0xE0CC;
    // Shown under way: "Creating…" and dimmed.
    running.run = []() -> QCoro::Task<void> {
        Completer<void> never;
        co_await never.task();
    };
    tasks.actions = {create, running};
    tasks.onRemove = [](QString) {};
    tasks.search = [](QString) -> QCoro::Task<QList<TaskLinkOption>> {
        QList<TaskLinkOption> found;
        const std::pair<const char*, TaskStatus> rows[] = {{"Ship the onboarding flow", TaskStatus::inProgress},
                                                           {"Write release notes", TaskStatus::todo},
                                                           {"Fix the flaky sync test", TaskStatus::testing},
                                                           {"Untitled task", TaskStatus::backlog},
                                                           {"Archive old boards", TaskStatus::done}};
        int i = 0;
        for (const auto& [title, status] : rows) {
            TaskLinkOption option = d::galleryOption(QStringLiteral("t%1").arg(i++), title);
            option.status = status;
            if (i == 2)
                option.badge = QStringLiteral("ENG-42");
            found << option;
        }
        co_return found;
    };
    auto* taskBody = new TaskLinkPickerBody({QStringLiteral("t1")}, QStringLiteral("task"), {}, tasks, nullptr);
    taskBody->pick(QStringLiteral("t2"));
    taskBody->runAction(1);
    grid->addWidget(new d::PickerCard(taskBody), 0, 0, Qt::AlignTop);

    // Threads with paging: sections, a linked row and the spinner of the next page.
    TaskLinkPickerOptions rooms;
    rooms.searchPage = [](QString, std::optional<QString> cursor) -> QCoro::Task<TaskLinkPage> {
        TaskLinkPage page;
        if (cursor) {
            // The next page stays on its way.
            Completer<TaskLinkPage> never;
            co_return co_await never.task();
        }
        page.options = {d::galleryOption(QStringLiteral("r1"), "#launch-week", QStringLiteral("Channels")),
                        d::galleryOption(QStringLiteral("r2"), "#design", QStringLiteral("Channels")),
                        d::galleryOption(QStringLiteral("r3"), "#support", QStringLiteral("Channels")),
                        d::galleryOption(QStringLiteral("r4"), "Maya, Ivo", QStringLiteral("Direct messages")),
                        d::galleryOption(QStringLiteral("r5"), "Release sync", QStringLiteral("Direct messages"))};
        page.options[3].detail = QStringLiteral("2 people");
        page.nextCursor = QStringLiteral("p2");
        co_return page;
    };
    auto* roomBody = new TaskLinkPickerBody({QStringLiteral("r2")}, QStringLiteral("room"), {}, rooms, nullptr);
    grid->addWidget(new d::PickerCard(roomBody), 0, 1, Qt::AlignTop);

    // A first page still loading.
    TaskLinkPickerOptions loading;
    loading.search = [](QString) -> QCoro::Task<QList<TaskLinkOption>> {
        Completer<QList<TaskLinkOption>> never;
        co_return co_await never.task();
    };
    grid->addWidget(new d::PickerCard(new TaskLinkPickerBody({}, QStringLiteral("goal"), {}, loading, nullptr)), 1, 0,
                    Qt::AlignTop);

    // A failed search: the inline error and its retry.
    TaskLinkPickerOptions failing;
    failing.search = [](QString) -> QCoro::Task<QList<TaskLinkOption>> {
        throw std::runtime_error("offline");
        co_return QList<TaskLinkOption>();
    };
    grid->addWidget(new d::PickerCard(new TaskLinkPickerBody({}, QStringLiteral("room"), {}, failing, nullptr)), 1, 1,
                    Qt::AlignTop);
    grid->setRowStretch(2, 1);
}

void TaskLinkPickerGallery::paintEvent(QPaintEvent*)
{
    task_sections_gallery_detail::paintCardBehind(this);
}

} // namespace tolvik
