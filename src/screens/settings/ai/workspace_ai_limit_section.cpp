#include "screens/settings/ai/workspace_ai_limit_section.h"

#include "core/theme/app_tokens.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_ai_limit_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/common/discard_layout_items.h"
#include "screens/settings/ai/ai_limit_form.h"
#include "widgets/display/ai_spend.h"
#include "widgets/display/amount_text.h"
#include "screens/settings/reveal_settings_anchor.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QColor workspaceAiErrorColor(const AppTokens& tokens)
{
    return tokens.color(ColorRole::Error);
}

QColor workspaceAiMutedColor(const AppTokens& tokens)
{
    return tokens.ink(60);
}

SettingsText* workspaceAiText(const QString& text, const char* name, SettingsText::Role role,
                              SettingsText::ColorFn color = {})
{
    auto* label = new SettingsText(text, role, std::move(color));
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A column the card's parts are put into and taken out of.
QWidget* workspaceAiSlot(QVBoxLayout** column)
{
    auto* slot = new QWidget;
    *column = new QVBoxLayout(slot);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(0);
    return slot;
}

// Added to a shown column: shown now rather than on the next turn of the loop.
void workspaceAiPut(QVBoxLayout* column, QWidget* widget)
{
    column->addWidget(widget);
    widget->show();
}

void workspaceAiEmpty(QWidget* slot)
{
    const QObjectList children = slot->children();
    for (QObject* child : children) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widget->hide();
            // Out of the tree at once; deleted on the next turn.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
    }
}

QWidget* workspaceAiCeilingRow(double ceiling)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("workspace-ai-ceiling"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->addWidget(workspaceAiText(QStringLiteral("Ceiling"), "workspace-ai-ceiling-label", SettingsText::Role::body));
    line->addStretch(1);
    auto* value = workspaceAiText(formatInr(ceiling), "workspace-ai-ceiling-value", SettingsText::Role::body,
                                  workspaceAiMutedColor);
    value->setWordWrap(false);
    line->addWidget(value);
    return row;
}

} // namespace

WorkspaceAiLimitSection::WorkspaceAiLimitSection(StateContainer& state, QString teamId, QWidget* header,
                                                 QWidget* parent)
    : QWidget(parent), _state(&state), _teamId(std::move(teamId)), _header(header), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("workspace-ai-limit"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);
    if (_header) {
        _header->setParent(this);
        _column->addWidget(_header);
        _header->hide();
    }
    bind();
}

WorkspaceAiLimitSection::~WorkspaceAiLimitSection() = default;

void WorkspaceAiLimitSection::bind()
{
    if (!_state)
        return;
    WorkspaceAiLimitNotifier& holder = _state->read(workspaceAiLimitProvider);
    _holder = &holder;
    listen(holder, this, [this](const WorkspaceAiLimitsState&) { render(); }, true);
    // A new signed-in user gets a new holder: follow it.
    connect(&holder, &StateNotifierBase::disposing, this, [this] {
        QMetaObject::invokeMethod(this, [this] {
            bind();
            if (_started && _holder)
                spawn(_holder->fetch(_teamId), "settings.workspace ai limit");
        }, Qt::QueuedConnection);
    });
}

void WorkspaceAiLimitSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started || !_holder)
        return;
    _started = true;
    spawn(_holder->fetch(_teamId), "settings.workspace ai limit");
}

void WorkspaceAiLimitSection::clearBody()
{
    if (_body)
        discardLayoutWidget(_column, _body);
    if (_note)
        discardLayoutWidget(_column, _note);
    _body = _note = _cardTop = _cardBottom = nullptr;
    _cardColumn = nullptr;
    _form = nullptr;
    _spend = nullptr;
    _formCeiling.reset();
}

void WorkspaceAiLimitSection::render()
{
    if (!_holder || _holder->isDisposed())
        return;
    const WorkspaceAiLimitsState& now = _holder->state();
    const std::optional<WorkspaceAiLimit> record = now.limitOf(_teamId);
    const std::optional<QString> error = record ? std::nullopt : now.errorOf(_teamId);
    if (!record && !error) {
        // A new holder starts empty: the section waits again.
        clearBody();
        _shownRecord.reset();
        _shownError.reset();
        _shown = false;
        if (_header)
            _header->hide();
        return;
    }
    if (record == _shownRecord && error == _shownError && _body)
        return;
    if (!_shown) {
        _shown = true;
        if (_header)
            _header->show();
        if (_state)
            revealSettingsAnchor(*_state, this, QString::fromLatin1(kAnchor));
    }
    _shownRecord = record;
    _shownError = error;
    if (!record) {
        clearBody();
        auto* text = workspaceAiText(*error, "workspace-ai-limit-error", SettingsText::Role::body,
                                     workspaceAiErrorColor);
        text->setContentsMargins(16, 12, 16, 12);
        _body = new SettingsCard(text, this);
        workspaceAiPut(_column, _body);
        return;
    }
    if (!_cardColumn) {
        clearBody();
        auto* card = new QWidget;
        card->setObjectName(QStringLiteral("workspace-ai-limit-card"));
        _cardColumn = new QVBoxLayout(card);
        _cardColumn->setContentsMargins(0, 0, 0, 0);
        _cardColumn->setSpacing(0);
        QVBoxLayout* unused = nullptr;
        _cardTop = workspaceAiSlot(&unused);
        _cardBottom = workspaceAiSlot(&unused);
        _cardColumn->addWidget(_cardTop);
        _cardColumn->addWidget(_cardBottom);
        _body = new SettingsCard(card, this);
        workspaceAiPut(_column, _body);
        _note = workspaceAiText(QStringLiteral("Private chats with your own Wendo count toward no workspace."),
                                "workspace-ai-limit-note", SettingsText::Role::caption, workspaceAiMutedColor);
        _note->setContentsMargins(4, 0, 4, 0);
        workspaceAiPut(_column, _note);
    }
    renderCard(*record);
}

void WorkspaceAiLimitSection::renderCard(const WorkspaceAiLimit& record)
{
    auto* top = static_cast<QVBoxLayout*>(_cardTop->layout());
    auto* bottom = static_cast<QVBoxLayout*>(_cardBottom->layout());
    workspaceAiEmpty(_cardTop);
    workspaceAiEmpty(_cardBottom);

    if (!record.ceilingInr) {
        _spend = new AiSpendRow(record.spentInr, std::nullopt);
        workspaceAiPut(top, _spend);
    } else {
        QList<QWidget*> notes;
        if (record.tripped)
            notes.append(workspaceAiText(
                QStringLiteral("AI is paused for this workspace until the limit is raised or the month resets."),
                "workspace-ai-limit-tripped", SettingsText::Role::caption, workspaceAiErrorColor));
        if (record.ceilingBinds)
            notes.append(workspaceAiText(QStringLiteral("The limit in force is the ceiling set by the server."),
                                         "workspace-ai-limit-binds", SettingsText::Role::caption,
                                         workspaceAiMutedColor));
        _spend = new AiSpendRow(record.spentInr, record.capInr.value_or(0), notes);
        workspaceAiPut(top, _spend);
        workspaceAiPut(top, new SettingsDivider(SettingsDividerInset::none));
        workspaceAiPut(top, workspaceAiCeilingRow(*record.ceilingInr));
        workspaceAiPut(top, new SettingsDivider(SettingsDividerInset::none));
    }

    // The form outlives re-renders so typing, saving and its error survive them.
    const bool wantsForm = record.ceilingInr.has_value();
    const bool formIsBusy = _form && _form->isSaving();
    if (_form && !formIsBusy && (!wantsForm || _formCeiling != record.ceilingInr)) {
        discardLayoutWidget(_cardColumn, _form);
        _form = nullptr;
    }
    if (wantsForm && !_form) {
        QPointer<WorkspaceAiLimitSection> self(this);
        const QString teamId = _teamId;
        _form = new AiLimitForm(
            QStringLiteral("Limit"), record.limitInr, QStringLiteral("Up to ") + formatInr(*record.ceilingInr),
            [self, teamId](std::optional<double> amount) -> QCoro::Task<bool> {
                QPointer<WorkspaceAiLimitNotifier> holder = self ? self->_holder : nullptr;
                if (!holder || holder->isDisposed())
                    co_return false;
                QCoro::Task<void> saving = holder->setLimit(teamId, amount);
                co_await std::move(saving);
                co_return true;
            },
            0, std::nullopt, false);
        _formCeiling = record.ceilingInr;
        _cardColumn->insertWidget(1, _form);
        _form->show();
    } else if (_form) {
        _form->setValue(record.limitInr);
    }

    if (record.breakdown) {
        const AiSpendBreakdown& spent = *record.breakdown;
        workspaceAiPut(bottom, new SettingsDivider(SettingsDividerInset::none));
        workspaceAiPut(bottom, new AiSpendList(QStringLiteral("Groups"), spent.teams, 0));
        workspaceAiPut(bottom, new SettingsDivider(SettingsDividerInset::none));
        workspaceAiPut(bottom, new AiSpendList(QStringLiteral("People"), spent.people, spent.otherPeopleInr));
        if (!spent.embeds.isEmpty()) {
            workspaceAiPut(bottom, new SettingsDivider(SettingsDividerInset::none));
            workspaceAiPut(bottom, new AiSpendList(QStringLiteral("Embedded Wendo"), spent.embeds, 0));
        }
    }
}

} // namespace tolvik
