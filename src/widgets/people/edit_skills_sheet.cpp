#include "widgets/people/edit_skills_sheet.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/people/skill_tag.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/themed_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

constexpr int kSkillsSheetColumns = 3;

ThemedLabel* skillsSheetText(const QString& text, const TextStyle& style, ColorRole role, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); }, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

EditSkillsSheet::EditSkillsSheet(QString memberName, QStringList initialSkills, SaveSkills onSave, PanelRoute* route,
                                 QWidget* parent)
    : QWidget(parent)
    , _memberName(std::move(memberName))
    , _selected(std::move(initialSkills))
    , _onSave(std::move(onSave))
    , _route(route)
{
    setObjectName(QStringLiteral("editSkillsSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    _title = skillsSheetText(titleFor(_memberName), AppleTypography::headingStyle(), ColorRole::TextPrimary, this);
    column->addWidget(_title);
    column->addWidget(skillsSheetText(QStringLiteral("These show on member cards across all teams."),
                                AppleTypography::metaStyle(), ColorRole::TextSecondary, this));

    _chosen = new QWidget(this);
    _chosenGrid = new QGridLayout(_chosen);
    _chosenGrid->setContentsMargins(0, 0, 0, 0);
    _chosenGrid->setSpacing(6);
    _chosenGrid->setColumnStretch(kSkillsSheetColumns, 1);
    column->addWidget(_chosen);
    _noSkills = skillsSheetText(QStringLiteral("No skills set."), AppleTypography::bodySmStyle(), ColorRole::TextSecondary,
                          this);
    column->addWidget(_noSkills);

    _addLabel = skillsSheetText(QStringLiteral("Add"), AppleTypography::metaStyle().withWeight(AppleTypography::semibold()),
                          ColorRole::TextSecondary, this);
    column->addWidget(_addLabel);
    _suggestions = new QWidget(this);
    _suggestionGrid = new QGridLayout(_suggestions);
    _suggestionGrid->setContentsMargins(0, 0, 0, 0);
    _suggestionGrid->setSpacing(6);
    _suggestionGrid->setColumnStretch(kSkillsSheetColumns, 1);
    column->addWidget(_suggestions);

    auto* customRow = new QHBoxLayout;
    _custom = new AppInput(AppInputVariant::compact, 1, this);
    _custom->setObjectName(QStringLiteral("customSkill"));
    _custom->setLabel(QStringLiteral("Custom skill"));
    _plus = new AppIconButton(glyphs::kPlus, QStringLiteral("Add skill"), this);
    _plus->setObjectName(QStringLiteral("customSkillAdd"));
    customRow->addWidget(_custom, 1);
    customRow->addWidget(_plus, 0, Qt::AlignBottom);
    column->addLayout(customRow);
    connect(_custom, &AppInput::submitted, this, [this](const QString&) { addCustom(); });
    connect(_plus, &AppInteraction::tapped, this, [this] { addCustom(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _cancel = new AppButton(QStringLiteral("Cancel"), this);
    _cancel->setVariant(AppButtonVariant::ghost);
    _cancel->setObjectName(QStringLiteral("editSkillsCancel"));
    _save = new AppButton(QStringLiteral("Save"), this);
    _save->setObjectName(QStringLiteral("editSkillsSave"));
    buttons->addWidget(_cancel);
    buttons->addWidget(_save);
    column->addLayout(buttons);
    connect(_cancel, &AppInteraction::tapped, this, [this] {
        if (_route && !_saving)
            _route->dismiss();
    });
    connect(_save, &AppInteraction::tapped, this, [this] {
        if (!_saving)
            spawn(save(), "people.skills.save");
    });
    rebuild();
}

PanelRoute* EditSkillsSheet::open(QWidget* context, const QString& memberName, const QStringList& initialSkills,
                                  SaveSkills onSave)
{
    return openAdaptivePanel(context, [memberName, initialSkills, onSave](PanelRoute& route) -> QWidget* {
        auto* sheet = new EditSkillsSheet(memberName, initialSkills, onSave, &route);
        return new AdaptivePanel(nullptr, sheet, {}, 480, 0.0, false, true);
    });
}

const QStringList& EditSkillsSheet::suggestedSkills()
{
    static const QStringList skills{
        QStringLiteral("developer"), QStringLiteral("designer"),        QStringLiteral("tester"),
        QStringLiteral("writer"),    QStringLiteral("product_manager"), QStringLiteral("manager"),
        QStringLiteral("founder"),   QStringLiteral("researcher"),      QStringLiteral("marketer")};
    return skills;
}

QString EditSkillsSheet::titleFor(const QString& memberName)
{
    return QStringLiteral("Skills · ") + memberName;
}

QString EditSkillsSheet::titleText() const
{
    return _title->text();
}

QStringList EditSkillsSheet::offeredSuggestions() const
{
    QStringList offered;
    for (const QString& skill : suggestedSkills()) {
        if (!_selected.contains(skill))
            offered.append(skill);
    }
    return offered;
}

bool EditSkillsSheet::showsAddLabel() const
{
    return !_addLabel->isHidden();
}

bool EditSkillsSheet::showsNoSkills() const
{
    return !_noSkills->isHidden();
}

void EditSkillsSheet::addSkill(const QString& text)
{
    const QString skill = text.trimmed().toLower();
    if (skill.isEmpty() || _selected.contains(skill))
        return;
    if (_selected.size() >= kMaxSkills) {
        showSnack(QStringLiteral("Maximum 20 skills allowed"));
        return;
    }
    QStringList next = _selected;
    next.append(skill);
    _selected = std::move(next);
    rebuild();
}

void EditSkillsSheet::removeSkill(const QString& skill)
{
    QStringList next = _selected;
    next.removeAll(skill);
    _selected = std::move(next);
    rebuild();
}

void EditSkillsSheet::addCustom()
{
    if (_saving)
        return;
    const QString text = _custom->text();
    _custom->setText(QString());
    addSkill(text);
}

QCoro::Task<void> EditSkillsSheet::save()
{
    QPointer<EditSkillsSheet> self(this);
    _saving = true;
    rebuild();
    SaveSkills onSave = _onSave;
    const QStringList chosen = _selected;
    const bool saved = onSave ? co_await onSave(chosen) : false;
    if (!self)
        co_return;
    self->showSnack(saved ? QStringLiteral("Skills updated") : QStringLiteral("Failed to update skills"));
    if (saved) {
        if (self->_route)
            self->_route->dismiss();
        co_return;
    }
    self->_saving = false;
    self->rebuild();
}

void EditSkillsSheet::showSnack(const QString& text)
{
    if (SnackBarHost* snacks = SnackBarHost::forWidget(_route ? static_cast<QWidget*>(_route.data()) : this))
        snacks->show(SnackBarRequest{text, {}, {}, 4000});
}

void EditSkillsSheet::rebuild()
{
    const bool enabled = !_saving;
    discardLayoutItems(_chosenGrid);
    int index = 0;
    for (const QString& skill : _selected) {
        auto* remove = new AppIconButton(glyphs::kX, QStringLiteral("Remove ") + SkillTag::label(skill));
        remove->setObjectName(QStringLiteral("skillRemove_") + skill);
        remove->setBoxSize(18);
        remove->setIconSize(12);
        remove->setInteractionEnabled(enabled);
        connect(remove, &AppInteraction::tapped, this, [this, skill] {
            if (!_saving)
                removeSkill(skill);
        });
        TagPillOptions options;
        options.trailing.push_back(remove);
        auto* chip = TagPill::tinted(currentTokens().color(ColorRole::Accent), SkillTag::label(skill), options);
        chip->setObjectName(QStringLiteral("skillChip_") + skill);
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        _chosenGrid->addWidget(chip, index / kSkillsSheetColumns, index % kSkillsSheetColumns, Qt::AlignLeft);
        ++index;
    }
    _chosen->setVisible(!_selected.isEmpty());
    _noSkills->setVisible(_selected.isEmpty());

    discardLayoutItems(_suggestionGrid);
    const QStringList offered = offeredSuggestions();
    index = 0;
    for (const QString& skill : offered) {
        auto* chip = new AppButton(SkillTag::label(skill));
        chip->setObjectName(QStringLiteral("skillSuggestion_") + skill);
        chip->setVariant(AppButtonVariant::outline);
        chip->setSize(AppButtonSize::xs);
        chip->setIcon(glyphs::kPlus);
        chip->setInteractionEnabled(enabled);
        connect(chip, &AppInteraction::tapped, this, [this, skill] {
            if (!_saving)
                addSkill(skill);
        });
        _suggestionGrid->addWidget(chip, index / kSkillsSheetColumns, index % kSkillsSheetColumns, Qt::AlignLeft);
        ++index;
    }
    _addLabel->setVisible(!offered.isEmpty());
    _suggestions->setVisible(!offered.isEmpty());

    _custom->setFieldEnabled(enabled);
    _plus->setInteractionEnabled(enabled);
    _cancel->setInteractionEnabled(enabled);
    _save->setInteractionEnabled(enabled);
    _save->setLoading(_saving);
}

} // namespace tolvik
