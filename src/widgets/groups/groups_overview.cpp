#include "widgets/groups/groups_overview.h"

#include "core/layout/breakpoints.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/teams/ordered_groups.h"
#include "widgets/common/keyed_list.h"
#include "widgets/groups/no_groups_yet.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace tolvik {

namespace {

ThemedLabel* overviewText(const QString& text, double size, int weight, int ink, QWidget* parent = nullptr)
{
    auto* label = new ThemedLabel(
        text, [size, weight] { return AppleTypography::role(weight, size).toFont(); },
        [ink] { return currentTokens().ink(ink); }, parent);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Four cells sharing the width 28 : 22 : 12 : 38, 12 apart, with a hairline above when it is a row.
class OverviewLine : public QWidget
{
public:
    OverviewLine(QList<QWidget*> cells, bool rule, std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), _rule(rule), _onTap(std::move(onTap))
    {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(12);
        const int shares[] = {28, 22, 12, 38};
        for (int i = 0; i < cells.size() && i < 4; ++i)
            line->addWidget(cells[i], shares[i]);
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!_rule)
            return;
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), currentTokens().glassSeparator());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    bool _rule;
    std::function<void()> _onTap;
};

} // namespace

// Each group's line is made when it comes on show, for that group only.
class GroupsOverview::Delegate final : public KeyedListDelegate
{
public:
    explicit Delegate(GroupsOverview& overview) : _overview(overview) {}

    QString rowKind(const QString& key) const override { return key; }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        QWidget* row = _overview.lineFor(_overview._rows.value(kind));
        row->setParent(parent);
        return row;
    }

    void bindRow(QWidget*, const QString&) override {}

    int estimateHeight(const QString&, int) const override { return 40; }

private:
    GroupsOverview& _overview;
};

GroupsOverview::GroupsOverview(GroupsOverviewInputs inputs, QWidget* parent) : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("groups-overview-pane"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

GroupsOverview::~GroupsOverview()
{
    // The lines' delegate reads this overview: let the list go first.
    delete _content;
    _content = nullptr;
}

void GroupsOverview::setInputs(GroupsOverviewInputs inputs)
{
    _inputs = std::move(inputs);
    rebuild();
}

int GroupsOverview::indentFor(int depth)
{
    return std::clamp(depth, 0, kMaxIndentLevels) * kIndentPerLevel;
}

QWidget* GroupsOverview::lineFor(const OrderedGroup& entry)
{
    QPointer<GroupsOverview> self(this);
    const Team& group = entry.group;
    const auto summary = _inputs.summaries.constFind(group.id);
    const bool known = summary != _inputs.summaries.constEnd();

    auto* name = new QWidget;
    auto* nameLine = new QHBoxLayout(name);
    nameLine->setContentsMargins(indentFor(entry.depth), 0, 0, 0);
    nameLine->setSpacing(8);
    nameLine->addWidget(new InitialAvatar(InitialAvatarConfig{24, group.name, {}, {}, group.avatarUrl.value_or(QString()), false}));
    nameLine->addWidget(overviewText(group.name, 14, AppleTypography::medium(), 90), 1);
    name->setObjectName(QStringLiteral("groups-overview-name"));

    auto* lead = new QWidget;
    auto* leadLine = new QHBoxLayout(lead);
    leadLine->setContentsMargins(0, 0, 0, 0);
    leadLine->setSpacing(8);
    const QList<GroupPerson> leads = known ? summary->leads() : QList<GroupPerson>{};
    if (leads.isEmpty()) {
        leadLine->addWidget(overviewText(QStringLiteral("No lead"), 12, AppleTypography::regular(), 25), 1);
    } else {
        PersonAvatarConfig avatar;
        avatar.name = leads.first().name;
        avatar.id = leads.first().userId;
        avatar.size = PersonAvatarSize::sm;
        leadLine->addWidget(new PersonAvatar(avatar));
        leadLine->addWidget(overviewText(leads.first().name, 12, AppleTypography::regular(), 60), 1);
    }
    auto* people = overviewText(known ? QString::number(summary->members.size()) : QString(), 12,
                                AppleTypography::regular(), 40);
    const QString description = group.description.value_or(QString());
    auto* purpose = overviewText(description.isEmpty() ? QStringLiteral("No purpose yet") : description, 12,
                                 AppleTypography::regular(), description.isEmpty() ? 25 : 40);
    purpose->setObjectName(QStringLiteral("groups-overview-purpose"));
    const QString id = group.id;
    auto* row = new OverviewLine({name, lead, people, purpose}, true, [self, id] {
        if (self)
            Q_EMIT self->openGroup(id);
    });
    row->setObjectName(QStringLiteral("groups-overview-") + id);
    return row;
}

void GroupsOverview::rebuild()
{
    delete _content;
    if (!_inputs.groups) {
        auto* holder = new QWidget(this);
        auto* centre = new QVBoxLayout(holder);
        centre->addStretch(1);
        centre->addWidget(new AppSpinner(AppSpinnerSize::md, holder), 0, Qt::AlignHCenter);
        centre->addStretch(1);
        _content = holder;
        _column->addWidget(_content);
        return;
    }
    if (_inputs.groups->isEmpty()) {
        auto* holder = new QWidget(this);
        auto* inset = new QVBoxLayout(holder);
        inset->setContentsMargins(16, 16, 16, 16);
        inset->addWidget(new NoGroupsYet(_inputs.admin, holder));
        inset->addStretch(1);
        _content = holder;
        _column->addWidget(_content);
        return;
    }
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("groups-overview"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, floatingComposerClearance(window()->width()));
    column->setSpacing(0);
    column->addWidget(overviewText(QStringLiteral("Pick a group, or scan them all."), 12, AppleTypography::regular(), 40));
    if (_inputs.truncated) {
        auto* note = overviewText(QStringLiteral("Showing the first 2,000 groups"), 12, AppleTypography::regular(), 40);
        note->setObjectName(QStringLiteral("groups-overview-truncated"));
        column->addWidget(note);
    }
    column->addSpacing(12);
    auto* table = new QWidget;
    auto* lines = new QVBoxLayout(table);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    QList<QWidget*> headings;
    for (const char* heading : {"Group", "Lead", "People", "Purpose"})
        headings << overviewText(QString::fromLatin1(heading), 12, AppleTypography::medium(), 40);
    lines->addWidget(new OverviewLine(headings, false, {}));
    // Only the lines on show are built.
    _rows.clear();
    QStringList keys;
    for (const OrderedGroup& entry : orderedGroups(*_inputs.groups)) {
        keys << entry.group.id;
        _rows.insert(entry.group.id, entry);
    }
    auto* list = new KeyedList(table);
    list->setObjectName(QStringLiteral("groups-overview-list"));
    list->setFrameShape(QFrame::NoFrame);
    list->setDelegate(std::make_unique<Delegate>(*this));
    list->setKeys(keys);
    lines->addWidget(list, 1);
    auto* card = new AppCard(table);
    card->setPadding(QMargins(0, 0, 0, 0));
    column->addWidget(card, 1);
    _content = body;
    _column->addWidget(_content);
}

} // namespace tolvik
