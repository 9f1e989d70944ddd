#include "widgets/tasks/sections/task_subtasks_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/list/task_colors.h"
#include "models/tasks/editor/task_stage_sections.h"
#include "models/wallet/reward_effect_edits.h"
#include "widgets/common/keyed_list.h"
#include "widgets/task_editor/task_section_error.h"
#include "widgets/tasks/sections/subtask_progress_bar.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/tasks/row/task_expand_button.h"
#include "widgets/tasks/row/task_inline_title.h"
#include "widgets/tasks/row/task_status_controls.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace subtasks_section_detail {

constexpr int kRowHeight = 36;
constexpr int kStageHeight = 32;
constexpr int kAddHeight = 32;
constexpr int kLoadingHeight = 28;
constexpr int kIndent = 16;
constexpr int kStageIndent = 12;
constexpr double kChipMinWindow = 640;
constexpr char32_t kBestPracticeGlyph = 0xE412; // sparkles
constexpr char32_t kChevronRight = 0xE06F;

QFont rowFont(int weight = AppleTypography::regular(), double size = 14)
{
    return AppleTypography::role(weight, size).toFont();
}

QString rowKeyFor(const QString& prefix, const QString& id)
{
    if (prefix.isEmpty())
        return QStringLiteral("subtask-row-") + id;
    // A stage's own rows keep the row form under the stage; nested rows add the child's id.
    if (!prefix.contains(QLatin1Char('/')) && prefix.startsWith(QLatin1String("subtask-stage-")))
        return prefix + QStringLiteral("/subtask-row-") + id;
    return prefix + QLatin1Char('/') + id;
}

// One painted pill: its text at 10 points on a soft box.
struct Chip
{
    QString text;
    QString tooltip;
    QColor background;
    QColor ink;
    char32_t icon = 0;
};

double chipWidth(const Chip& chip)
{
    const QFontMetricsF metrics(rowFont(AppleTypography::medium(), 10));
    return metrics.horizontalAdvance(chip.text) + 12 + (chip.icon ? 14 : 0);
}

void paintChip(QPainter& painter, const QRectF& box, const Chip& chip, double radius)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(chip.background);
    painter.drawRoundedRect(box, radius, radius);
    double x = box.left() + 6;
    if (chip.icon) {
        paintAppGlyph(painter, QRectF(x, box.top(), 12, box.height()), chip.icon, 10, chip.ink);
        x += 14;
    }
    painter.setPen(chip.ink);
    painter.setFont(rowFont(AppleTypography::medium(), 10));
    painter.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft, chip.text);
}

// The plus at the end of a row: it opens the row (and so its "Add subtask" pill).
// The row's plus: adds a subtask under it.
AppIconButton* makeAddChildButton(QWidget* parent)
{
    auto* button = new AppIconButton(glyphs::kPlus, QStringLiteral("Add subtask"), parent);
    button->setObjectName(QStringLiteral("subtask-add-child"));
    button->setBoxSize(28);
    button->setIconSize(14);
    button->setIdleInk(40);
    button->setHoverInk(70);
    button->setTouchTarget(false);
    return button;
}

} // namespace subtasks_section_detail
using namespace subtasks_section_detail;

// A subtask's line: expand, status, title, marks and chips, then the plus.
class SubtaskRowView : public AppInteraction
{
public:
    explicit SubtaskRowView(QWidget* parent) : AppInteraction(parent)
    {
        setObjectName(QStringLiteral("subtask-row"));
        setFillWidth(true);
        setTouchTarget(false);
        expand = new TaskExpandButton(false, this);
        add = makeAddChildButton(this);
        setMouseTracking(true);
    }

    void bind(const Task& subtask, int depth, bool expanded, int blockers, bool canChange, bool showRewards,
              bool wide, bool canAdd)
    {
        task = subtask;
        // Only editors get the plus, as they get the pill it opens to.
        add->setVisible(canAdd);
        indent = depth * kIndent;
        this->blockers = blockers;
        expand->setExpanded(expanded);
        if (!status || status->taskId() != subtask->id) {
            delete status;
            TaskStatusMenuConfig config;
            config.taskId = subtask->id;
            config.status = subtask->status;
            config.canChange = blockers == 0 && canChange;
            status = new TaskStatusMenu(config, this);
            status->show();
            QObject::connect(status, &TaskStatusMenu::statusChangeRequested, this,
                             [this](const QString& id, TaskStatus next) { onStatus(id, next); });
        } else {
            status->setStatus(subtask->status);
            status->setCanChange(blockers == 0 && canChange);
        }
        statusChangeable = blockers == 0 && canChange;
        statusTooltip = blockers > 0 ? QStringLiteral("Blocked by %1 unfinished %2")
                                           .arg(blockers)
                                           .arg(blockers == 1 ? QStringLiteral("task") : QStringLiteral("tasks"))
                                     : QString();
        status->setToolTip(statusTooltip);
        dimmed = blockers > 0;
        chips.clear();
        const AppTokens& tokens = currentTokens();
        bestPractice = showRewards && std::any_of(subtask->rewardEffects.cbegin(), subtask->rewardEffects.cend(),
                                                  [](const RewardEffect& e) { return isBestPractice(e); });
        if (bestPractice)
            chips.append({QStringLiteral("0.1×"), QStringLiteral("Best practice - completing this adds 0.1× to the quest"),
                          withOpacity(tokens.colors.success, 0.12), tokens.colors.success, kBestPracticeGlyph});
        if (subtask->source) {
            QString label = subtask->source->vendor;
            if (subtask->source->reference)
                label += QLatin1Char(' ') + *subtask->source->reference;
            chips.append({label, label, tokens.ink(5), tokens.ink(50), 0});
        }
        if (wide) {
            if (!subtask->questTeam.isEmpty()) {
                const QString name = subtask->questTeam.first().userName.value_or(QString()).trimmed();
                if (!name.isEmpty())
                    chips.append({name, QStringLiteral("Assigned to ") + name, tokens.ink(5), tokens.ink(60), 0});
            }
            if (subtask->estimatedHours)
                chips.append({QStringLiteral("~") + subtaskHoursText(*subtask->estimatedHours) + QStringLiteral("h"),
                              QStringLiteral("AI-estimated effort"), tokens.ink(5), tokens.ink(60), 0});
        }
        if (subtask->status == TaskStatus::inProgress) {
            const TaskColorConfig& config = statusConfigOf(TaskStatus::inProgress);
            const QColor hue = config.color(tokens.brightness);
            chips.append({config.label, config.label, withOpacity(hue, 0.14), hue, 0});
        }
        setAccessibleName(title());
        place();
        update();
    }

    QString title() const
    {
        return task->title.trimmed().isEmpty() ? QStringLiteral("Untitled subtask") : task->title;
    }

    std::function<void(const QString&, TaskStatus)> onStatusChange;
    void onStatus(const QString& id, TaskStatus next)
    {
        if (onStatusChange)
            onStatusChange(id, next);
    }

    Task task;
    int indent = 0;
    int blockers = 0;
    bool dimmed = false;
    bool statusChangeable = false;
    bool bestPractice = false;
    QString statusTooltip;
    QList<Chip> chips;
    TaskExpandButton* expand = nullptr;
    TaskStatusMenu* status = nullptr;
    AppIconButton* add = nullptr;
    // The field a just-added subtask's title is typed into, over the title's slot.
    QPointer<TaskInlineTitle> titleEditor;

    void setTitleEditor(TaskInlineTitle* editor)
    {
        if (editor == titleEditor)
            return;
        if (titleEditor) {
            titleEditor->hide();
            titleEditor->deleteLater();
        }
        titleEditor = editor;
        if (editor) {
            editor->setParent(this);
            editor->show();
        }
        place();
        update();
    }

protected:
    QSize contentSize() const override { return {200, kRowHeight}; }
    void resizeEvent(QResizeEvent* event) override
    {
        AppInteraction::resizeEvent(event);
        place();
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            for (const auto& [box, tip] : chipBoxes())
                if (box.contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), tip, this);
                    return true;
                }
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        return AppInteraction::event(event);
    }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        if (state.hot()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(3));
            painter.drawRoundedRect(box, 6, 6);
        }
        const bool done = task->status == TaskStatus::done;
        QFont font = rowFont();
        font.setStrikeOut(done);
        const int titleLeft = indent + 4 + 28 + 4 + 28 + 8;
        double right = (add->isHidden() ? width() - 4 : add->geometry().left()) - 6;
        for (const auto& [chipBox, tip] : chipBoxes())
            right = std::min(right, chipBox.left() - 6);
        const QColor ink = state.hot() ? tokens.ink(90) : done ? tokens.ink(30) : dimmed ? tokens.ink(50) : tokens.ink(80);
        painter.setPen(ink);
        painter.setFont(font);
        const QRectF titleBox(titleLeft, box.top(), std::max(0.0, right - titleLeft), box.height());
        if (!titleEditor)
            painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(font).elidedText(title(), Qt::ElideRight, titleBox.width()));
        for (qsizetype i = 0; i < chips.size(); ++i)
            paintChip(painter, chipBoxes().at(i).first, chips.at(i), i == 0 && bestPractice ? 9 : 4);
    }

private:
    QList<std::pair<QRectF, QString>> chipBoxes() const
    {
        double right = (add->isHidden() ? width() - 4 : add->geometry().left()) - 6;
        QList<std::pair<QRectF, QString>> reversed;
        for (qsizetype i = chips.size() - 1; i >= 0; --i) {
            const double w = chipWidth(chips.at(i));
            reversed.prepend({QRectF(right - w, (height() - 18) / 2.0, w, 18), chips.at(i).tooltip});
            right -= w + 6;
        }
        return reversed;
    }
    void place()
    {
        const int y = (height() - 28) / 2;
        expand->setGeometry(indent + 4, y, 28, 28);
        if (status) {
            status->setGeometry(indent + 4 + 28 + 4, y, 28, 28);
            // A blocked control reads as inert: drawn faint under its tooltip.
            if (dimmed && !status->graphicsEffect()) {
                auto* faint = new QGraphicsOpacityEffect(status);
                faint->setOpacity(0.5);
                status->setGraphicsEffect(faint);
            } else if (!dimmed && status->graphicsEffect()) {
                status->setGraphicsEffect(nullptr);
            }
        }
        add->setGeometry(width() - 28 - 4, y, 28, 28);
        if (titleEditor) {
            const int left = indent + 4 + 28 + 4 + 28 + 8;
            const int right = (add->isHidden() ? width() - 4 : add->geometry().left()) - 6;
            const int h = titleEditor->sizeHint().height();
            titleEditor->setGeometry(left, (height() - h) / 2, std::max(0, right - left), h);
        }
    }
};

namespace subtasks_section_detail {

// A stage's header line: chevron, name, "D of N" or "Nothing yet".
class StageHeaderView : public AppInteraction
{
public:
    explicit StageHeaderView(QWidget* parent) : AppInteraction(parent)
    {
        setObjectName(QStringLiteral("subtask-stage-header"));
        setFillWidth(true);
        setTouchTarget(false);
    }
    void bind(const QString& title, bool now, bool expanded, qsizetype done, qsizetype total)
    {
        _title = title;
        _now = now;
        _expanded = expanded;
        _counter = total == 0 ? QStringLiteral("Nothing yet") : QStringLiteral("%1 of %2").arg(done).arg(total);
        setAccessibleName(title);
        setAccessibleDescription(expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        update();
    }
    QString counter() const { return _counter; }

protected:
    QSize contentSize() const override { return {200, kStageHeight}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        if (state.hot()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(5));
            painter.drawRoundedRect(box, 6, 6);
        }
        paintAppGlyph(painter, QRectF(box.left() + 4, box.top(), 16, box.height()), kChevronRight, 12,
                      tokens.ink(50), _expanded ? 90 : 0);
        const QFont counterFont = rowFont(AppleTypography::regular(), 12);
        const double counterWidth = QFontMetricsF(counterFont).horizontalAdvance(_counter);
        const QFont titleFont = rowFont(AppleTypography::semibold(), 13);
        const QRectF titleBox(box.left() + 24, box.top(), std::max(0.0, box.width() - 24 - counterWidth - 16),
                              box.height());
        painter.setPen(_now ? tokens.ink(85) : tokens.ink(50));
        painter.setFont(titleFont);
        painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(titleFont).elidedText(_title, Qt::ElideRight, titleBox.width()));
        painter.setPen(tokens.ink(40));
        painter.setFont(counterFont);
        painter.drawText(QRectF(titleBox.right() + 8, box.top(), counterWidth + 4, box.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, _counter);
    }

private:
    QString _title;
    QString _counter;
    bool _now = false;
    bool _expanded = false;
};

// An indented holder of one child widget (a pill, an error, the loading line).
class IndentedRow : public QWidget
{
public:
    IndentedRow(QWidget* child, int height, QWidget* parent) : QWidget(parent), child(child)
    {
        child->setParent(this);
        _height = height;
    }
    void setIndent(int indent)
    {
        _indent = indent;
        place();
    }
    QSize sizeHint() const override { return {200, std::max(_height, child->sizeHint().height())}; }
    QWidget* child;

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place()
    {
        const QSize hint = child->sizeHint();
        const int w = std::min(width() - _indent, std::max(hint.width(), 0));
        const bool stretch = qobject_cast<TaskSectionError*>(child) != nullptr;
        child->setGeometry(_indent, (height() - hint.height()) / 2, stretch ? width() - _indent : w, hint.height());
    }
    int _indent = 0;
    int _height = 0;
};

QWidget* loadingLine(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("subtask-loading"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new AppSpinner(AppSpinnerSize::xs, line));
    layout->addWidget(new ThemedLabel(QStringLiteral("Loading subtasks…"), [] { return rowFont(AppleTypography::regular(), 12); },
                                      [] { return currentTokens().ink(40); }, line));
    layout->addStretch(1);
    return line;
}

} // namespace subtasks_section_detail
using namespace subtasks_section_detail;

class TaskSubtasksSection::Delegate final : public KeyedListDelegate
{
public:
    explicit Delegate(TaskSubtasksSection* section) : _section(section) {}

    QString rowKind(const QString& key) const override
    {
        const auto it = _section->_entries.constFind(key);
        if (it == _section->_entries.constEnd())
            return QStringLiteral("row");
        switch (it->kind) {
        case Entry::Kind::stage: return QStringLiteral("stage");
        case Entry::Kind::row: return QStringLiteral("row");
        case Entry::Kind::add: return QStringLiteral("add");
        case Entry::Kind::loading: return QStringLiteral("loading");
        case Entry::Kind::error: return QStringLiteral("error");
        case Entry::Kind::draft: return QStringLiteral("draft");
        }
        return QStringLiteral("row");
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        TaskSubtasksSection* section = _section;
        if (kind == QLatin1String("stage")) {
            auto* header = new StageHeaderView(parent);
            QObject::connect(header, &AppInteraction::tapped, section, [section, header] {
                section->toggleStage(section->_entries.value(section->_list->keyForRow(header)).stageKey);
            });
            return header;
        }
        if (kind == QLatin1String("row") || kind == QLatin1String("draft")) {
            auto* row = new SubtaskRowView(parent);
            auto keyOf = [section, row] { return section->_list->keyForRow(row); };
            QObject::connect(row, &AppInteraction::tapped, section, [section, keyOf] { section->openRow(keyOf()); });
            QObject::connect(row->expand, &TaskExpandButton::toggled, section, [section, keyOf] {
                const QString key = keyOf();
                section->setRowExpanded(key, !section->isRowExpanded(key));
            });
            QObject::connect(row->add, &AppInteraction::tapped, section,
                             [section, keyOf] { section->setRowExpanded(keyOf(), true); });
            row->onStatusChange = [section](const QString& id, TaskStatus status) {
                Q_EMIT section->statusChangeRequested(id, status);
            };
            return row;
        }
        if (kind == QLatin1String("add")) {
            auto* pill = new TaskSectionAddPill(QString());
            auto* holder = new IndentedRow(pill, kAddHeight, parent);
            QObject::connect(pill, &AppInteraction::tapped, section,
                             [section, holder] { section->addUnder(section->_list->keyForRow(holder)); });
            return holder;
        }
        if (kind == QLatin1String("loading"))
            return new IndentedRow(loadingLine(nullptr), kLoadingHeight, parent);
        auto* error = new TaskSectionError(QStringLiteral("Couldn't load subtasks"));
        auto* holder = new IndentedRow(error, 40, parent);
        QObject::connect(error, &TaskSectionError::retryRequested, section, [section, holder] {
            const Entry entry = section->_entries.value(section->_list->keyForRow(holder));
            const QString rowKey = entry.key.section(QLatin1Char('/'), 0, -2);
            section->loadRow(rowKey, entry.task->id);
        });
        return holder;
    }

    void bindRow(QWidget* widget, const QString& key) override
    {
        const Entry entry = _section->_entries.value(key);
        switch (entry.kind) {
        case Entry::Kind::stage: {
            const StageSectionData* data = nullptr;
            for (const StageSectionData& s : _section->_stageData)
                if (s.key == entry.stageKey)
                    data = &s;
            if (!data)
                return;
            const qsizetype done = std::count_if(data->tasks.cbegin(), data->tasks.cend(),
                                                 [](const Task& t) { return t->status == TaskStatus::done; });
            static_cast<StageHeaderView*>(widget)->bind(data->title, data->when == StageSectionWhen::now,
                                                        _section->isStageExpanded(entry.stageKey), done,
                                                        data->tasks.size());
            return;
        }
        case Entry::Kind::row: {
            auto* row = static_cast<SubtaskRowView*>(widget);
            const RowFacts facts = *_section->rowFacts(key);
            row->bind(entry.task, entry.depth, _section->isRowExpanded(key), facts.blockers,
                      _section->canChangeStatus(entry.task), _section->_inputs.showRewards, _section->wide(),
                      _section->_inputs.canEdit);
            bindTitleEditor(row, entry.task);
            return;
        }
        case Entry::Kind::draft: {
            auto* row = static_cast<SubtaskRowView*>(widget);
            row->bind(Task(TaskData{}), entry.depth, false, 0, false, false, _section->wide(), false);
            row->expand->hide();
            bindDraftEditor(row);
            return;
        }
        case Entry::Kind::add: {
            auto* holder = static_cast<IndentedRow*>(widget);
            auto* pill = static_cast<TaskSectionAddPill*>(holder->child);
            if (!entry.stageKey.isEmpty()) {
                QString title;
                for (const StageSectionData& s : _section->_stageData)
                    if (s.key == entry.stageKey)
                        title = s.title;
                pill->setLabel(QStringLiteral("Add to ") + title);
                pill->setSemanticLabel(QStringLiteral("Add a task to ") + title);
            } else {
                const QString title =
                    entry.task->title.trimmed().isEmpty() ? QStringLiteral("Untitled subtask") : entry.task->title;
                pill->setLabel(QStringLiteral("Add subtask"));
                pill->setSemanticLabel(QStringLiteral("Add subtask to ") + title);
            }
            holder->setIndent(entry.depth * kIndent + (entry.stageKey.isEmpty() ? 0 : kStageIndent));
            return;
        }
        case Entry::Kind::loading:
            static_cast<IndentedRow*>(widget)->setIndent(entry.depth * kIndent);
            return;
        case Entry::Kind::error: {
            auto* holder = static_cast<IndentedRow*>(widget);
            holder->setIndent(entry.depth * kIndent);
            const QString rowKey = entry.key.section(QLatin1Char('/'), 0, -2);
            static_cast<TaskSectionError*>(holder->child)->setRetrying(_section->_rows.value(rowKey).loading);
            return;
        }
        }
    }

    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        return estimateHeight(key, width) > 0 ? estimateHeight(key, width) : KeyedListDelegate::measureRow(row, key, width);
    }
    int estimateHeight(const QString& key, int) const override
    {
        const auto it = _section->_entries.constFind(key);
        if (it == _section->_entries.constEnd())
            return kRowHeight;
        switch (it->kind) {
        case Entry::Kind::stage: return kStageHeight;
        case Entry::Kind::row: return kRowHeight;
        case Entry::Kind::add: return kAddHeight;
        case Entry::Kind::loading: return kLoadingHeight;
        case Entry::Kind::error: return 44;
        case Entry::Kind::draft: return kRowHeight;
        }
        return kRowHeight;
    }

private:
    // A just-added subtask's row takes the keyboard in a title field of its own, so that what the
    // user types names it instead of running as the page's shortcuts.
    void bindTitleEditor(SubtaskRowView* row, const Task& task)
    {
        TaskSubtasksSection* section = _section;
        const QString id = task->id;
        const bool unnamed = task->title.trimmed().isEmpty();
        if (!section->_titlingId && section->_inputs.claimTitleFocus && unnamed
                   && section->_inputs.claimTitleFocus(id)) {
            section->_titlingId = id;
        }
        const bool titling = section->_titlingId == id;
        if (titling && !row->titleEditor) {
            auto* editor = new TaskInlineTitle(QString());
            editor->setChained(true);
            QPointer<TaskInlineTitle> field(editor);
            QObject::connect(editor, &TaskInlineTitle::saved, section,
                             [section, id, field](const QString& title) { section->finishTitle(id, title, field); });
            QObject::connect(editor, &TaskInlineTitle::cancelled, section,
                             [section, id, field] { section->finishTitle(id, QString(), field); });
            QObject::connect(editor, &TaskInlineTitle::submitted, section,
                             [section, id, field](const QString& title) { section->chainTitle(id, title, field); });
            row->setTitleEditor(editor);
        } else if (!titling && row->titleEditor) {
            if (row->titleEditor->isForwarding())
                return;
            // The field keys go on into until the next row is drawn stays while that row is on
            // its way: taken away now, what is typed meanwhile would reach nothing.
            if (row->titleEditor == section->_handover && section->_draft)
                return;
            if (row->titleEditor == section->_handover)
                section->_handoverText = section->_handover->text();
            row->setTitleEditor(nullptr);
        }
    }

    // The draft's field; keys typed ahead into the field of the row named before start it.
    void bindDraftEditor(SubtaskRowView* row)
    {
        TaskSubtasksSection* section = _section;
        if (row->titleEditor && !row->titleEditor->isFinished())
            return;
        const QPointer<TaskInlineTitle> before = section->_handover;
        const QString ahead = section->takeTypedAhead();
        auto* editor = new TaskInlineTitle(ahead);
        editor->setChained(true);
        editor->setCaretAtEnd(!ahead.isEmpty());
        QPointer<TaskInlineTitle> field(editor);
        QObject::connect(editor, &TaskInlineTitle::saved, section,
                         [section, field](const QString& title) { section->finishDraft(title, field); });
        QObject::connect(editor, &TaskInlineTitle::cancelled, section,
                         [section, field] { section->finishDraft(QString(), field); });
        QObject::connect(editor, &TaskInlineTitle::submitted, section,
                         [section](const QString& title) { section->submitDraft(title); });
        row->setTitleEditor(editor);
        if (before) {
            before->forwardKeysTo(editor);
            QObject::connect(before, &TaskInlineTitle::handedOver, section, [section] { section->redrawSoon(); });
        }
    }

    TaskSubtasksSection* _section;
};

TaskSubtasksSection::TaskSubtasksSection(TaskSubtasksSectionInputs inputs, QWidget* suggestions,
                                         QList<QWidget*> footer, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("task-section-subtasks"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    _bar = new SubtaskProgressBar(body);
    column->addWidget(_bar);
    _error = new TaskSectionError(QStringLiteral("Couldn't load subtasks"), false, body);
    _error->setObjectName(QStringLiteral("task-subtasks-error"));
    connect(_error, &TaskSectionError::retryRequested, this, [this] { loadSection(); });
    column->addWidget(_error);
    _loadingLine = loadingLine(body);
    column->addWidget(_loadingLine);
    _empty = new ThemedLabel(QStringLiteral("Nothing broken down yet — add the first step below."),
                             [] { return rowFont(AppleTypography::regular(), 13); }, [] { return currentTokens().ink(40); },
                             body);
    _empty->setObjectName(QStringLiteral("task-subtasks-empty"));
    _empty->setWordWrap(true);
    column->addWidget(_empty);

    _list = new KeyedList(body);
    _list->setObjectName(QStringLiteral("task-subtasks-list"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _list->setDelegate(std::make_unique<Delegate>(this));
    column->addWidget(_list);

    if (suggestions)
        column->addWidget(suggestions);
    if (!footer.isEmpty()) {
        auto* foot = new QWidget(body);
        foot->setObjectName(QStringLiteral("task-subtasks-footer"));
        auto* stack = new QVBoxLayout(foot);
        stack->setContentsMargins(0, 4, 0, 0);
        stack->setSpacing(4);
        for (QWidget* item : footer)
            stack->addWidget(item, 0, Qt::AlignLeft);
        column->addWidget(foot);
    }

    _frame = new TaskSection(QStringLiteral("Subtasks"), body);
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _progress = new ThemedLabel(QString(), [] { return rowFont(AppleTypography::regular(), 12); },
                                [] { return currentTokens().ink(40); }, trailing);
    _progress->setObjectName(QStringLiteral("task-subtasks-progress"));
    row->addWidget(_progress);
    _headerAdd = new TaskSectionAddPill(QStringLiteral("Add subtask"), trailing);
    _headerAdd->setObjectName(QStringLiteral("task-subtasks-add"));
    connect(_headerAdd, &AppInteraction::tapped, this,
            [this] { Q_EMIT addRequested(_inputs.task->id, std::nullopt, QString()); });
    row->addWidget(_headerAdd);
    _frame->setTrailing(trailing);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_frame);
    _lastWide = wide();
    rebuild();
}

TaskSubtasksSection::~TaskSubtasksSection() = default;

void TaskSubtasksSection::setInputs(TaskSubtasksSectionInputs inputs)
{
    const bool another = inputs.task->id != _inputs.task->id;
    _inputs = std::move(inputs);
    if (another) {
        _rows.clear();
        _stageChoice.clear();
        _loading = false;
        _loadFailed = false;
        if (_shownOnce)
            loadSection();
    }
    rebuild();
}

QList<Task> TaskSubtasksSection::children() const
{
    return _inputs.childrenByParent.value(_inputs.task->id);
}

bool TaskSubtasksSection::wide() const
{
    const QWidget* top = window();
    return (top && top != this ? top->width() : width()) >= kChipMinWindow;
}

bool TaskSubtasksSection::canChangeStatus(const Task& task) const
{
    return _inputs.canChangeStatus ? _inputs.canChangeStatus(task) : true;
}

void TaskSubtasksSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_shownOnce)
        return;
    _shownOnce = true;
    // After the first frame, and only while still shown.
    QPointer<TaskSubtasksSection> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible())
            return;
        self->loadSection();
        self->loadStartedRows();
    });
}

void TaskSubtasksSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (wide() != _lastWide) {
        _lastWide = wide();
        _list->keysChanged(_list->liveKeys());
    }
}

void TaskSubtasksSection::loadSection()
{
    _loading = true;
    _loadFailed = false;
    rebuild();
    Q_EMIT loadRequested(_inputs.task->id);
}

void TaskSubtasksSection::loadRow(const QString& rowKey, const QString& taskId)
{
    RowState& state = _rows[rowKey];
    state.taskId = taskId;
    state.loading = true;
    state.loadFailed = false;
    rebuild();
    Q_EMIT loadRequested(taskId);
}

void TaskSubtasksSection::loadFinished(const QString& parentId, bool ok)
{
    if (parentId == _inputs.task->id && _loading) {
        _loading = false;
        _loadFailed = !ok;
    }
    for (auto it = _rows.begin(); it != _rows.end(); ++it) {
        if (!it->loading || it->taskId != parentId)
            continue;
        it->loading = false;
        it->loadFailed = !ok;
        it->loaded = ok;
    }
    rebuild();
}

TaskSubtasksSection::RowState& TaskSubtasksSection::rowState(const QString& rowKey, int depth)
{
    auto it = _rows.find(rowKey);
    if (it == _rows.end()) {
        RowState fresh;
        fresh.expanded = _inputs.expandRows;
        (void)depth;
        if (fresh.expanded)
            _startsExpanded = true;
        it = _rows.insert(rowKey, fresh);
    }
    return *it;
}

bool TaskSubtasksSection::isStageExpanded(const QString& stageKey) const
{
    if (const auto it = _stageChoice.constFind(stageKey); it != _stageChoice.constEnd())
        return *it;
    for (const StageSectionData& s : _stageData)
        if (s.key == stageKey)
            return s.when == StageSectionWhen::now;
    return false;
}

bool TaskSubtasksSection::isRowExpanded(const QString& rowKey) const
{
    return _rows.value(rowKey).expanded;
}

void TaskSubtasksSection::toggleStage(const QString& stageKey)
{
    _stageChoice.insert(stageKey, !isStageExpanded(stageKey));
    rebuild();
}

void TaskSubtasksSection::setRowExpanded(const QString& rowKey, bool expanded)
{
    const Entry entry = _entries.value(rowKey);
    if (entry.kind != Entry::Kind::row || entry.key.isEmpty())
        return;
    RowState& state = rowState(rowKey, entry.depth);
    state.taskId = entry.task->id;
    state.expanded = expanded;
    if (expanded && !state.loaded && !state.loading) {
        loadRow(rowKey, entry.task->id);
        return;
    }
    rebuild();
}

void TaskSubtasksSection::finishTitle(const QString& taskId, const QString& title, TaskInlineTitle* field)
{
    if (field && field == _handover && _titlingId != taskId) {
        // The field typed ahead into was left before the draft's took over: what it holds names
        // the next subtask, and nothing follows.
        _handover = nullptr;
        _handoverText.clear();
        finishDraft(title, nullptr);
        return;
    }
    if (_titlingId != taskId)
        return;
    _titlingId.reset();
    if (!title.trimmed().isEmpty())
        Q_EMIT titleChangeRequested(taskId, title.trimmed());
    redrawSoon();
}

void TaskSubtasksSection::finishDraft(const QString& title, TaskInlineTitle*)
{
    if (!_draft)
        return;
    const Draft draft = *_draft;
    _draft.reset();
    if (!title.trimmed().isEmpty() && _inputs.canEdit)
        Q_EMIT addRequested(draft.parentId, draft.stage, title.trimmed());
    redrawSoon();
}

void TaskSubtasksSection::submitDraft(const QString& title)
{
    // The field stays open, empty, for the one after.
    if (_draft && _inputs.canEdit && !title.trimmed().isEmpty())
        Q_EMIT addRequested(_draft->parentId, _draft->stage, title.trimmed());
}

void TaskSubtasksSection::appendDraft(const QString& parentId, const std::optional<QString>& stageKey,
                                      const QString& key, int depth)
{
    if (!_draft || _draft->parentId != parentId)
        return;
    const std::optional<QString> wanted = _draft->stage ? std::optional<QString>(_draft->stage->second) : std::nullopt;
    if (wanted != stageKey)
        return;
    Entry entry;
    entry.kind = Entry::Kind::draft;
    entry.key = key;
    entry.depth = depth;
    _entries.insert(key, entry);
    _keys.append(key);
}

void TaskSubtasksSection::redrawSoon()
{
    // After the field's own signal has returned: the redraw lets it go.
    QPointer<TaskSubtasksSection> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->rebuild();
    });
}

void TaskSubtasksSection::chainTitle(const QString& taskId, const QString& title, TaskInlineTitle* field)
{
    if (_titlingId == taskId) {
        // Named: the draft under the same parent, in the same stage, takes the keyboard; until its
        // row is drawn, keys go on into this field.
        _titlingId.reset();
        _handover = field;
        _handoverText.clear();
        Q_EMIT titleChangeRequested(taskId, title);
        if (const auto parent = parentOfChild(taskId); parent && _inputs.canEdit)
            _draft = Draft{parent->first, parent->second};
    } else if (field && field == _handover) {
        // Typed ahead before the draft's field took over: a title of its own.
        submitDraft(title);
    } else {
        return;
    }
    redrawSoon();
}

QString TaskSubtasksSection::takeTypedAhead()
{
    QString ahead = _handover ? _handover->text() : _handoverText;
    if (_handover)
        QObject::disconnect(_handover, nullptr, this, nullptr);
    _handover = nullptr;
    _handoverText.clear();
    return ahead;
}

std::optional<std::pair<QString, std::optional<std::pair<QString, QString>>>>
TaskSubtasksSection::parentOfChild(const QString& taskId) const
{
    for (auto it = _inputs.childrenByParent.cbegin(); it != _inputs.childrenByParent.cend(); ++it) {
        for (const Task& child : it.value()) {
            if (child->id != taskId)
                continue;
            std::optional<std::pair<QString, QString>> stage;
            for (const TaskParentLink& link : child->parentLinks)
                if (link.parentId == it.key() && link.stageGroup && link.stage)
                    stage = std::make_pair(*link.stageGroup, *link.stage);
            return std::make_pair(it.key(), stage);
        }
    }
    return std::nullopt;
}

void TaskSubtasksSection::openRow(const QString& rowKey)
{
    const Entry entry = _entries.value(rowKey);
    if (entry.kind == Entry::Kind::row && !entry.key.isEmpty())
        Q_EMIT openRequested(entry.task);
}

void TaskSubtasksSection::addUnder(const QString& key)
{
    const Entry entry = _entries.value(key);
    if (entry.kind != Entry::Kind::add || entry.key.isEmpty() || !_inputs.canEdit)
        return;
    if (!entry.stageKey.isEmpty()) {
        if (_inputs.stage)
            Q_EMIT addRequested(_inputs.task->id, std::make_pair(_inputs.stage->group.key, entry.stageKey), QString());
        return;
    }
    Q_EMIT addRequested(entry.task->id, std::nullopt, QString());
}

std::optional<TaskSubtasksSection::RowFacts> TaskSubtasksSection::rowFacts(const QString& rowKey) const
{
    const auto it = _entries.constFind(rowKey);
    if (it == _entries.constEnd() || it->kind != Entry::Kind::row)
        return std::nullopt;
    const Task& task = it->task;
    RowFacts facts;
    facts.title = task->title.trimmed().isEmpty() ? QStringLiteral("Untitled subtask") : task->title;
    facts.blockers = it->blockers;
    facts.statusChangeable = facts.blockers == 0 && canChangeStatus(task);
    if (facts.blockers > 0)
        facts.tooltip = QStringLiteral("Blocked by %1 unfinished %2")
                            .arg(facts.blockers)
                            .arg(facts.blockers == 1 ? QStringLiteral("task") : QStringLiteral("tasks"));
    facts.bestPractice = _inputs.showRewards && std::any_of(task->rewardEffects.cbegin(), task->rewardEffects.cend(),
                                                            [](const RewardEffect& e) { return isBestPractice(e); });
    if (wide()) {
        if (!task->questTeam.isEmpty() && !task->questTeam.first().userName.value_or(QString()).trimmed().isEmpty())
            facts.chips.append(task->questTeam.first().userName->trimmed());
        if (task->estimatedHours)
            facts.chips.append(QStringLiteral("~") + subtaskHoursText(*task->estimatedHours) + QStringLiteral("h"));
    }
    return facts;
}

QString TaskSubtasksSection::progressText() const
{
    const QList<Task> list = children();
    if (list.isEmpty())
        return {};
    const qsizetype done =
        std::count_if(list.cbegin(), list.cend(), [](const Task& t) { return t->status == TaskStatus::done; });
    return QStringLiteral("%1/%2 · %3%").arg(done).arg(list.size()).arg(roundedPercent(done, list.size()));
}

QString TaskSubtasksSection::bodyText() const
{
    if (!_error->isHidden())
        return _error->message();
    if (!_loadingLine->isHidden())
        return QStringLiteral("Loading subtasks…");
    if (!_empty->isHidden())
        return _empty->text();
    return {};
}

void TaskSubtasksSection::appendRows(const QList<Task>& list, const QString& prefix, int depth, int indentLevel)
{
    // The unfinished siblings, looked up once per list: a row's blockers are those it depends on.
    QSet<QString> open;
    bool anyDepends = false;
    for (const Task& child : list)
        anyDepends = anyDepends || !child->dependsOn.isEmpty();
    if (anyDepends)
        for (const Task& child : list)
            if (child->status != TaskStatus::done)
                open.insert(child->id);
    for (const Task& child : list) {
        const QString key = rowKeyFor(prefix, child->id);
        Entry entry;
        entry.kind = Entry::Kind::row;
        entry.key = key;
        entry.task = child;
        entry.depth = indentLevel;
        for (const QString& id : child->dependsOn)
            if (open.contains(id))
                ++entry.blockers;
        _entries.insert(key, std::move(entry));
        _keys.append(key);
        RowState& state = rowState(key, depth);
        state.taskId = child->id;
        if (!state.expanded)
            continue;
        const auto found = _inputs.childrenByParent.constFind(child->id);
        Entry extra;
        extra.task = child;
        extra.depth = indentLevel + 1;
        if (state.loadFailed) {
            extra.kind = Entry::Kind::error;
            extra.key = key + QStringLiteral("/error");
        } else if (state.loading && found == _inputs.childrenByParent.constEnd()) {
            extra.kind = Entry::Kind::loading;
            extra.key = key + QStringLiteral("/loading");
        } else {
            if (found != _inputs.childrenByParent.constEnd())
                appendRows(*found, key, depth + 1, indentLevel + 1);
            appendDraft(child->id, std::nullopt, key + QStringLiteral("/draft"), indentLevel + 1);
            if (!_inputs.canEdit)
                continue;
            extra.kind = Entry::Kind::add;
            extra.key = key + QStringLiteral("/add");
        }
        _entries.insert(extra.key, extra);
        _keys.append(extra.key);
    }
}

void TaskSubtasksSection::rebuild()
{
    const QList<Task> list = children();
    const qsizetype done =
        std::count_if(list.cbegin(), list.cend(), [](const Task& t) { return t->status == TaskStatus::done; });
    _frame->setCount(list.isEmpty() ? std::nullopt : std::optional<int>(int(list.size())));
    _progress->setText(progressText());
    _progress->setVisible(!list.isEmpty());
    _headerAdd->setVisible(_inputs.canEdit);
    _bar->setVisible(!list.isEmpty());
    _bar->setFraction(list.isEmpty() ? 0 : double(done) / double(list.size()));

    _error->setVisible(_loadFailed);
    _error->setRetrying(_loading);
    _loadingLine->setVisible(!_loadFailed && _loading && list.isEmpty());
    _empty->setVisible(!_loadFailed && !_loading && list.isEmpty() && !_inputs.stage);

    _entries.clear();
    _keys.clear();
    _stageData.clear();
    _entries.reserve(list.size() + 16);
    _keys.reserve(list.size() + 16);
    if (!_loadFailed) {
        if (!_inputs.stage) {
            appendRows(list, QString(), 0, 0);
            appendDraft(_inputs.task->id, std::nullopt, QStringLiteral("subtask-draft"), 0);
        } else {
            _stageData = taskStageSections(list, _inputs.task->id, *_inputs.stage);
            for (const StageSectionData& data : _stageData) {
                Entry header;
                header.kind = Entry::Kind::stage;
                header.key = QStringLiteral("subtask-stage-") + data.key;
                header.stageKey = data.key;
                _entries.insert(header.key, header);
                _keys.append(header.key);
                if (!isStageExpanded(data.key))
                    continue;
                appendRows(data.tasks, header.key, 0, 0);
                appendDraft(_inputs.task->id, data.stageKey, header.key + QStringLiteral("/draft"), 0);
                if (_inputs.canEdit && data.stageKey) {
                    Entry add;
                    add.kind = Entry::Kind::add;
                    add.key = header.key + QStringLiteral("/add");
                    add.stageKey = data.key;
                    add.task = _inputs.task;
                    _entries.insert(add.key, add);
                    _keys.append(add.key);
                }
            }
        }
    }
    _list->setKeys(_keys);
    // Only rows on show exist: they bind again, the rest bind when they scroll in.
    _list->keysChanged(_list->liveKeys());
    fitList();
    if (_startsExpanded && _shownOnce) {
        _startsExpanded = false;
        // Rows that start open load their children once shown, after this redraw.
        QPointer<TaskSubtasksSection> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->loadStartedRows();
        });
    }
}

void TaskSubtasksSection::loadStartedRows()
{
    if (!isVisible())
        return;
    QList<std::pair<QString, QString>> waiting;
    for (auto it = _rows.cbegin(); it != _rows.cend(); ++it)
        if (it->expanded && !it->loaded && !it->loading && !it->loadFailed && _entries.contains(it.key()))
            waiting.append({it.key(), it->taskId});
    for (const auto& [key, id] : waiting)
        loadRow(key, id);
}

void TaskSubtasksSection::fitList()
{
    const qint64 content = _list->contentHeight();
    _list->setVisible(!_keys.isEmpty());
    _list->setFixedHeight(int(std::min<qint64>(content, kMaxListHeight)));
}

} // namespace tolvik
