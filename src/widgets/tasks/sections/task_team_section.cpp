#include "widgets/tasks/sections/task_team_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/records/task_team.h"
#include "widgets/people/person_name.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/tasks/row/task_status_controls.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kNameMaxWidth = 128;

QFont captionFont()
{
    return AppleTypography::role(AppleTypography::regular(), 12).toFont();
}

// One assignee: spinner or avatar, the live name (the stored one for an agent), "Agent".
class AssigneePill : public QWidget
{
public:
    AssigneePill(const TaskAssignment& assignment, bool busy, QWidget* parent)
        : QWidget(parent), _userId(assignment.actorId), _busy(busy)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 10, 4);
        row->setSpacing(6);
        if (busy) {
            auto* spinner = new AppSpinner(AppSpinnerSize::xs, this);
            spinner->setFixedSize(24, 24);
            row->addWidget(spinner);
        } else {
            row->addWidget(new TaskAssigneeAvatar(assignment, 12, this));
        }
        const QString stored =
            assignment.userName && !assignment.userName->isEmpty() ? *assignment.userName : QStringLiteral("Unknown");
        PersonNameConfig config;
        config.name = stored;
        if (!assignment.isAgent())
            config.id = assignment.actorId;
        config.style = AppleTypography::role(AppleTypography::regular(), 12);
        _name = new PersonName(config, this);
        _name->setMaximumWidth(kNameMaxWidth);
        row->addWidget(_name);
        if (assignment.isAgent()) {
            auto* agent = new QLabel(QStringLiteral("Agent"), this);
            agent->setFont(captionFont());
            QPalette palette = agent->palette();
            palette.setColor(QPalette::WindowText, currentTokens().ink(InkStep::ink40));
            agent->setPalette(palette);
            row->addWidget(agent);
            _agent = true;
        }
    }

    QString text() const { return _agent ? _name->text() + QStringLiteral(" · Agent") : _name->text(); }
    const QString& userId() const { return _userId; }
    bool busy() const { return _busy; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF box = rect();
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(path, currentTokens().ink(InkStep::ink05));
    }

private:
    QString _userId;
    bool _busy;
    bool _agent = false;
    PersonName* _name = nullptr;
};

// "Created by <name> on <date>": the name and date a step stronger than the rest.
class CreatedLine : public QWidget
{
public:
    explicit CreatedLine(QWidget* parent) : QWidget(parent) {}

    void set(const std::optional<QString>& name, const QString& date)
    {
        _parts.clear();
        _parts.append({QStringLiteral("Created"), false});
        if (name) {
            _parts.append({QStringLiteral(" by "), false});
            _parts.append({*name, true});
        }
        _parts.append({QStringLiteral(" on "), false});
        _parts.append({date, true});
        updateGeometry();
        update();
    }
    QString text() const
    {
        QString all;
        for (const auto& [part, strong] : _parts)
            all += part;
        return all;
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(captionFont());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(captionFont());
        const QFontMetrics metrics(captionFont());
        const AppTokens& tokens = currentTokens();
        int x = 0;
        for (const auto& [part, strong] : _parts) {
            painter.setPen(tokens.ink(strong ? InkStep::ink60 : InkStep::ink40));
            painter.drawText(QPoint(x, metrics.ascent()), part);
            x += metrics.horizontalAdvance(part);
        }
    }

private:
    QList<std::pair<QString, bool>> _parts;
};

bool assigned(const QList<TaskAssignment>& assignments, const std::optional<QString>& userId)
{
    if (!userId)
        return false;
    for (const TaskAssignment& assignment : assignments)
        if (assignment.actorId == *userId)
            return true;
    return false;
}

} // namespace

TaskTeamSection::TaskTeamSection(TaskTeamSectionInputs inputs, QWidget* parent)
    : TaskSection(QStringLiteral("Team"), new QWidget, std::nullopt, parent), _inputs(std::move(inputs))
{
    auto* body = new QVBoxLayout(child());
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    _pills = new QWidget(child());
    new SectionFlowLayout(_pills, 6);
    body->addWidget(_pills);
    _created = new CreatedLine(child());
    body->addWidget(_created);
    rebuild();
}

TaskTeamSection::~TaskTeamSection() = default;

void TaskTeamSection::setInputs(TaskTeamSectionInputs inputs)
{
    if (inputs == _inputs)
        return;
    _inputs = std::move(inputs);
    rebuild();
}

void TaskTeamSection::rebuild()
{
    setCount(_inputs.assignments.isEmpty() ? std::nullopt : std::optional<int>(int(_inputs.assignments.size())));
    QLayout* flow = _pills->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const TaskAssignment& assignment : _inputs.assignments)
        flow->addWidget(new AssigneePill(assignment, _inputs.assigningUserId == assignment.actorId, _pills));
    if (_inputs.canEdit) {
        if (!assigned(_inputs.assignments, _inputs.currentUserId)) {
            auto* pill = new TaskSectionAddPill(QStringLiteral("Assign yourself"), _pills);
            pill->setSemanticLabel(QStringLiteral("Assign yourself to this task"));
            pill->setBusy(_inputs.assigningUserId.has_value());
            connect(pill, &AppInteraction::tapped, this, [this] {
                if (!_inputs.assigningUserId)
                    Q_EMIT assignSelfRequested();
            });
            flow->addWidget(pill);
        } else if (_inputs.canInvite) {
            auto* pill = new TaskSectionAddPill(QStringLiteral("Add teammate"), _pills);
            pill->setSemanticLabel(QStringLiteral("Add or remove teammates"));
            connect(pill, &AppInteraction::tapped, this, &TaskTeamSection::inviteRequested);
            flow->addWidget(pill);
        }
    }
    static_cast<CreatedLine*>(_created)->set(_inputs.creatorName, taskCreatedDate(_inputs.createdAt));
    _pills->updateGeometry();
}

QStringList TaskTeamSection::pillTexts() const
{
    QStringList texts;
    for (QObject* object : _pills->children())
        if (auto* pill = dynamic_cast<AssigneePill*>(object))
            texts.append(pill->text());
    return texts;
}

QStringList TaskTeamSection::busyPills() const
{
    QStringList ids;
    for (QObject* object : _pills->children())
        if (auto* pill = dynamic_cast<AssigneePill*>(object); pill && pill->busy())
            ids.append(pill->userId());
    return ids;
}

TaskSectionAddPill* TaskTeamSection::addPill() const
{
    for (QObject* object : _pills->children())
        if (auto* pill = qobject_cast<TaskSectionAddPill*>(object))
            return pill;
    return nullptr;
}

QString TaskTeamSection::createdLine() const
{
    return static_cast<CreatedLine*>(_created)->text();
}

} // namespace tolvik
