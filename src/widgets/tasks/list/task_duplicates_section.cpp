#include "widgets/tasks/list/task_duplicates_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/pressable.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kDuplicatesChevronDown = 0xE06D;  // chevron-down
constexpr char32_t kDuplicatesChevronRight = 0xE06F; // chevron-right
constexpr char32_t kDuplicatesWarning = 0xE193;      // triangle-alert
constexpr char32_t kDuplicatesKept = 0xE07C;         // check-circle
constexpr char32_t kDuplicatesDropped = 0xE076;      // circle
constexpr int kDuplicatesHeaderHeight = 36;
constexpr int kDuplicatesChoiceHeight = 28;

QFont duplicatesFont(int weight, double size)
{
    return AppleTypography::role(weight, size).toFont();
}

QColor duplicatesWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QString duplicatesPlural(qsizetype n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

} // namespace

TaskDuplicateKeepChoice::TaskDuplicateKeepChoice(bool selected, QString meta, QWidget* parent)
    : QWidget(parent), _selected(selected), _meta(std::move(meta))
{
    setObjectName(QStringLiteral("taskDuplicateKeepChoice"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(word() + QStringLiteral(", ") + _meta);
    setAccessibleDescription(selected ? QStringLiteral("checked") : QStringLiteral("not checked"));
}

QString TaskDuplicateKeepChoice::word() const
{
    return _selected ? QStringLiteral("Keep") : QStringLiteral("Delete");
}

void TaskDuplicateKeepChoice::activate()
{
    Q_EMIT tapped();
}

QSize TaskDuplicateKeepChoice::sizeHint() const
{
    return {240, kDuplicatesChoiceHeight};
}

void TaskDuplicateKeepChoice::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_hovered || hasFocus()) {
        QPainterPath hover;
        hover.addRoundedRect(QRectF(rect()), tokens.radii.small, tokens.radii.small);
        painter.fillPath(hover, tokens.ink(_hovered ? 5 : 3));
    }
    const QColor markColor = _selected ? tokens.color(ColorRole::Accent) : tokens.ink(40);
    paintAppGlyph(painter, QRectF(6, 0, 16, height()), _selected ? kDuplicatesKept : kDuplicatesDropped, 14,
                  markColor);
    QFont wordFont = duplicatesFont(_selected ? AppleTypography::semibold() : AppleTypography::regular(), 12);
    wordFont.setStrikeOut(!_selected);
    painter.setFont(wordFont);
    painter.setPen(_selected ? tokens.color(ColorRole::Accent) : tokens.ink(50));
    const double wordWidth = QFontMetricsF(wordFont).horizontalAdvance(word());
    painter.drawText(QRectF(28, 0, wordWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, word());
    const QFont metaFont = duplicatesFont(AppleTypography::regular(), 11);
    painter.setFont(metaFont);
    painter.setPen(tokens.ink(40));
    const double metaLeft = 28 + wordWidth + 10;
    const double metaWidth = std::max(0.0, width() - metaLeft - 6);
    painter.drawText(QRectF(metaLeft, 0, metaWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(metaFont).elidedText(_meta, Qt::ElideRight, metaWidth));
}

void TaskDuplicateKeepChoice::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void TaskDuplicateKeepChoice::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TaskDuplicateKeepChoice::enterEvent(QEnterEvent*)
{
    _hovered = true;
    update();
}

void TaskDuplicateKeepChoice::leaveEvent(QEvent*)
{
    _hovered = false;
    update();
}

TaskDuplicatesSection::TaskDuplicatesSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("taskDuplicatesSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 8);
    outer->setSpacing(0);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("taskDuplicatesCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(0);
    outer->addWidget(card);

    _header = new Pressable(card);
    _header->setObjectName(QStringLiteral("taskDuplicatesHeader"));
    _header->setFixedHeight(kDuplicatesHeaderHeight);
    _header->setFillWidth(true);
    _header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _header->setPaint([this](QPainter& painter, const QRectF&, const AppInteractionState&) {
        // The whole header row: the pressable's own box is only its content's size.
        const QRectF box(0, 0, _header->width(), _header->height());
        const AppTokens& tokens = currentTokens();
        const QColor warning = tokens.colors.warning;
        paintAppGlyph(painter, QRectF(box.left(), box.top(), 16, box.height()),
                      _expanded ? kDuplicatesChevronDown : kDuplicatesChevronRight, 14, tokens.ink(50));
        paintAppGlyph(painter, QRectF(box.left() + 20, box.top(), 16, box.height()), kDuplicatesWarning, 14, warning);
        const QFont extraFont = duplicatesFont(AppleTypography::regular(), 12);
        const QString extra = extraText();
        const double extraWidth = QFontMetricsF(extraFont).horizontalAdvance(extra) + 1;
        painter.setFont(extraFont);
        painter.setPen(tokens.ink(50));
        painter.drawText(QRectF(box.right() - extraWidth, box.top(), extraWidth, box.height()),
                         Qt::AlignVCenter | Qt::AlignRight, extra);
        const QFont titleFont = duplicatesFont(AppleTypography::semibold(), 13);
        painter.setFont(titleFont);
        painter.setPen(tokens.ink(90));
        const double titleWidth = std::max(0.0, box.width() - 44 - extraWidth - 8);
        painter.drawText(QRectF(box.left() + 44, box.top(), titleWidth, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(titleFont).elidedText(headerText(), Qt::ElideRight, titleWidth));
    });
    connect(_header, &AppInteraction::tapped, this, [this] { setExpanded(!_expanded); });
    column->addWidget(_header);

    _body = new QWidget(card);
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(0, 0, 0, 12);
    _bodyLayout->setSpacing(12);
    column->addWidget(_body);
    _body->hide();
    hide();
}

TaskDuplicatesSection::~TaskDuplicatesSection() = default;

QString TaskDuplicatesSection::groupKey(const DuplicateTaskGroup& group)
{
    return duplicateTaskKey(group.title);
}

void TaskDuplicatesSection::setGroups(QList<DuplicateTaskGroup> groups)
{
    _groups = std::move(groups);
    rebuild();
}

void TaskDuplicatesSection::setExpanded(bool expanded)
{
    if (_expanded == expanded)
        return;
    _expanded = expanded;
    rebuild();
}

QString TaskDuplicatesSection::keptId(const DuplicateTaskGroup& group) const
{
    const QString chosen = _keep.value(groupKey(group));
    if (!chosen.isEmpty())
        for (const Task& task : group.tasks)
            if (task->id == chosen)
                return chosen;
    return group.keepId;
}

void TaskDuplicatesSection::chooseKeep(const QString& key, const QString& taskId)
{
    _keep.insert(key, taskId);
    rebuild();
}

void TaskDuplicatesSection::finishDeleting(const QString& key)
{
    if (_deleting.remove(key))
        rebuild();
}

void TaskDuplicatesSection::clean(const QString& key)
{
    if (_deleting.contains(key))
        return;
    for (const DuplicateTaskGroup& group : _groups) {
        if (groupKey(group) != key)
            continue;
        const QString keep = keptId(group);
        QStringList others;
        for (const Task& task : group.tasks)
            if (task->id != keep)
                others.append(task->id);
        _deleting.insert(key);
        rebuild();
        Q_EMIT cleanRequested(key, keep, others);
        return;
    }
}

QString TaskDuplicatesSection::headerText() const
{
    return QStringLiteral("Duplicates \u00B7 ") + duplicatesPlural(_groups.size(), "group", "groups");
}

QString TaskDuplicatesSection::extraText() const
{
    qsizetype extra = 0;
    for (const DuplicateTaskGroup& group : _groups)
        extra += group.tasks.size() - 1;
    return QString::number(extra) + (extra == 1 ? QStringLiteral(" extra copy") : QStringLiteral(" extra copies"));
}

QString TaskDuplicatesSection::deleteLabel(const QString& key) const
{
    if (const AppButton* button = _buttons.value(key))
        return button->label();
    return {};
}

QList<TaskDuplicateKeepChoice*> TaskDuplicatesSection::choices(const QString& key) const
{
    return _choices.value(key);
}

void TaskDuplicatesSection::rebuild()
{
    while (QLayoutItem* item = _bodyLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    _buttons.clear();
    _choices.clear();
    setVisible(!_groups.isEmpty());
    _header->setAccessibleName(headerText() + QStringLiteral(", ") + extraText());
    _header->setAccessibleDescription(_expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    _header->update();
    _body->setVisible(_expanded && !_groups.isEmpty());
    if (_expanded)
        for (const DuplicateTaskGroup& group : _groups)
            _bodyLayout->addWidget(groupCard(group));
    update();
}

QWidget* TaskDuplicatesSection::groupCard(const DuplicateTaskGroup& group)
{
    const QString key = groupKey(group);
    const QString kept = keptId(group);
    const bool deleting = _deleting.contains(key);
    auto* card = new QWidget(_body);
    card->setObjectName(QStringLiteral("taskDuplicatesGroup"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 4);
    head->setSpacing(8);
    auto* title = new QLabel(card);
    title->setTextFormat(Qt::PlainText);
    title->setFont(duplicatesFont(AppleTypography::semibold(), 13));
    const QFontMetrics metrics(title->font());
    title->setText(metrics.elidedText(group.title, Qt::ElideRight, 360));
    title->setToolTip(group.title);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(90));
    title->setPalette(palette);
    head->addWidget(title, 1);
    auto* remove = new AppButton(deleting ? QStringLiteral("Deleting\u2026")
                                          : QStringLiteral("Delete ") + QString::number(group.tasks.size() - 1),
                                 card);
    remove->setObjectName(QStringLiteral("taskDuplicatesDelete"));
    remove->setVariant(AppButtonVariant::destructive);
    remove->setSize(AppButtonSize::xs);
    remove->setLoading(deleting);
    if (!deleting)
        connect(remove, &AppInteraction::tapped, this, [this, key] { clean(key); });
    head->addWidget(remove);
    column->addLayout(head);
    _buttons.insert(key, remove);

    QList<TaskDuplicateKeepChoice*> rows;
    for (const Task& task : group.tasks) {
        auto* choice = new TaskDuplicateKeepChoice(task->id == kept, duplicateTaskMeta(task), card);
        const QString id = task->id;
        connect(choice, &TaskDuplicateKeepChoice::tapped, this, [this, key, id] { chooseKeep(key, id); });
        column->addWidget(choice);
        rows.append(choice);
    }
    _choices.insert(key, rows);
    return card;
}

void TaskDuplicatesSection::paintEvent(QPaintEvent*)
{
    if (_groups.isEmpty())
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(16.5, 8.5, -16.5, -8.5);
    QPainterPath path;
    path.addRoundedRect(card, tokens.radii.large, tokens.radii.large);
    painter.fillPath(path, duplicatesWithAlpha(tokens.colors.warning, 0.05));
    painter.setPen(QPen(duplicatesWithAlpha(tokens.colors.warning, 0.30), 1));
    painter.drawPath(path);
}

} // namespace tolvik
