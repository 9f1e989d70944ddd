#include "widgets/tasks/editor/task_linked_sections.h"

#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/tasks/sections/task_section_buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>


namespace tolvik {
namespace {

constexpr char32_t kScreenshotGlyph = 0xE0F6; // image
constexpr char32_t kOpenGlyph = 0xE0B9;       // external-link

void fillWith(QWidget* host, QWidget* child)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

} // namespace

TaskScreenshotSection::TaskScreenshotSection(const QString& url, const QString& alt, QWidget* parent)
    : QWidget(parent), _url(url), _caption(alt.trimmed().isEmpty() ? QStringLiteral("Reported screenshot") : alt)
{
    setObjectName(QStringLiteral("task-section-screenshot"));
    TaskEntityRowInputs inputs;
    inputs.title = _caption;
    inputs.icon = kScreenshotGlyph;
    inputs.subtitle = url;
    inputs.opens = true;
    auto* row = new TaskEntityRow(inputs);
    row->setObjectName(QStringLiteral("task-screenshot-row"));
    connect(row, &TaskEntityRow::tapped, this, [this] { Q_EMIT openRequested(_url); });
    auto* section = new TaskSection(QStringLiteral("Screenshot"), row);
    auto* open = new TaskSectionSoftButton(QStringLiteral("Open"));
    open->setObjectName(QStringLiteral("task-screenshot-open"));
    open->setIcon(kOpenGlyph);
    connect(open, &AppInteraction::tapped, this, [this] { Q_EMIT openRequested(_url); });
    section->setTrailing(open);
    fillWith(this, section);
}

QString TaskScreenshotSection::caption() const
{
    return _caption;
}

TaskAddSectionMenu::TaskAddSectionMenu(QStringList hiddenKeys, QWidget* parent)
    : QWidget(parent), _keys(std::move(hiddenKeys))
{
    setObjectName(QStringLiteral("task-add-section"));
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::start;
    options.width = 192;
    _menu = new AnchoredMenu(
        [](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new TaskAddSectionButton;
            trigger->setObjectName(QStringLiteral("task-add-section-button"));
            QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
            return trigger;
        },
        [this](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const QString& key : _keys) {
                const QString label =
                    key == QLatin1String("subtasks") ? QStringLiteral("Subtasks") : QStringLiteral("Key results");
                auto* row = new MenuRow(label);
                row->setObjectName(QStringLiteral("task-add-section-") + key);
                QObject::connect(row, &AppInteraction::tapped, row, [this, &controller, key] {
                    controller.close();
                    Q_EMIT sectionChosen(key);
                });
                rows.append(row);
            }
            return rows;
        },
        options, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_menu, 0, Qt::AlignLeft);
    layout->addStretch(1);
}

} // namespace tolvik

#include "moc_task_linked_sections.cpp"
