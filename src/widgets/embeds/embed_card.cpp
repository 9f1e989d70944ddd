#include "widgets/embeds/embed_card.h"

#include "core/theme/app_tokens.h"
#include "models/embeds/embed_changes.h"
#include "widgets/embeds/embed_look_editor.h"
#include "widgets/embeds/embed_secret_notice.h"
#include "widgets/embeds/embed_sites_field.h"
#include "widgets/embeds/embed_snippet_tabs.h"
#include "widgets/embeds/embed_text_field.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kChevronRight = 0xE06F;

EmbedSecretInputs secretInputsOf(const EmbedCardView& view)
{
    return {view.embed.hasSecret, view.embed.previousSecretUntil(), view.activity.revealing,
            view.activity.revokingPrevious, view.activity.busy};
}

AppButton* smallButton(const QString& label, AppButtonVariant variant, const char* name, QWidget* parent)
{
    auto* button = new AppButton(label, parent);
    button->setVariant(variant);
    button->setSize(AppButtonSize::sm);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A caption and its content, 8 apart.
QWidget* captioned(const QString& caption, QWidget* content, QWidget* parent)
{
    auto* group = new QWidget(parent);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SettingsFieldLabel(caption, group));
    content->setParent(group);
    column->addWidget(content);
    return group;
}

} // namespace

EmbedRoomTable embedDefaultRoomTable()
{
    EmbedRoomTable table;
    table.desks = {EmbedDesk{QStringLiteral("general"), QStringLiteral("General")}};
    EmbedLevelMap everywhere;
    everywhere.set(QStringLiteral("*"), QStringLiteral("participate"));
    EmbedKindRule anyCompany;
    anyCompany.desks = QStringList{QStringLiteral("general")};
    anyCompany.roles.set(QStringLiteral("*"), everywhere);
    table.kinds.set(QStringLiteral("*"), anyCompany);
    table.staffRoles.set(QStringLiteral("*"), everywhere);
    table.recordDesks.set(QStringLiteral("*"), QStringLiteral("general"));
    return table;
}

EmbedCard::EmbedCard(EmbedCardView view, Clock& clock, Scheduler& scheduler, QWidget* parent, EmbedCardBlocks blocks)
    : QWidget(parent), _view(std::move(view)), _clock(clock), _scheduler(scheduler), _blocks(std::move(blocks))
{
    setObjectName(QStringLiteral("embed-card-") + _view.embed.id);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget();
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
    outer->addWidget(new SettingsCard(content, this));

    auto* headRow = new QWidget(content);
    auto* head = new QHBoxLayout(headRow);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(8);
    _header = new AppButton(QString(), headRow);
    _header->setVariant(AppButtonVariant::ghost);
    _header->setObjectName(QStringLiteral("embed-card-header"));
    head->addWidget(_header);
    connect(_header, &AppButton::tapped, this, &EmbedCard::toggleRequested);
    _badge = TagPill::tinted(currentTokens().color(ColorRole::Error), QStringLiteral("Disabled"), {.compact = true},
                             headRow);
    head->addWidget(_badge);
    head->addStretch(1);
    _column->addWidget(headRow);
    rebuildHead();
    if (_view.open)
        buildBody();
}

EmbedCard::~EmbedCard() = default;

void EmbedCard::setView(EmbedCardView view)
{
    const bool wasOpen = _view.open;
    _view = std::move(view);
    rebuildHead();
    if (_view.open && !wasOpen) {
        buildBody();
    } else if (!_view.open && wasOpen) {
        delete _body;
        _body = nullptr;
        _secret = nullptr;
        _name = nullptr;
        _sites = nullptr;
        _snippets = nullptr;
        _look = nullptr;
        _roomTable = nullptr;
        _answers = _instructions = _people = nullptr;
        _actions = nullptr;
        _preview = _rotate = _signOut = _status = _archive = nullptr;
    } else if (_view.open) {
        refreshBody();
    }
}

void EmbedCard::rebuildHead()
{
    _header->setLabel(_view.embed.name);
    _header->setIcon(_view.open ? glyphs::kChevronDown : kChevronRight);
    _header->setAccessibleDescription(_view.open ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    _badge->setVisible(_view.embed.status == EmbedStatus::disabled);

    const bool failed = _view.failure.has_value();
    if (failed && (!_failure || _failure->note()->text() != QString::fromLatin1(SettingsFailureNote::kLeadIn) + *_view.failure)) {
        delete _failure;
        _failure = new SettingsFailureNote(*_view.failure, this);
        _failure->setObjectName(QStringLiteral("embed-failure"));
        connect(_failure, &SettingsFailureNote::dismissed, this, &EmbedCard::failureDismissed);
        _column->insertWidget(1, _failure);
    } else if (!failed && _failure) {
        delete _failure;
        _failure = nullptr;
    }
}

void EmbedCard::buildBody()
{
    _body = new QWidget(this);
    _bodyColumn = new QVBoxLayout(_body);
    _bodyColumn->setContentsMargins(0, 0, 0, 0);
    _bodyColumn->setSpacing(24);
    _bodyColumn->addWidget(new SettingsDivider(SettingsDividerInset::none, _body));

    _secret = new EmbedSecretNotice(secretInputsOf(_view), _clock, _scheduler, _body);
    connect(_secret, &EmbedSecretNotice::revealRequested, this, &EmbedCard::revealRequested);
    connect(_secret, &EmbedSecretNotice::revokePreviousRequested, this, &EmbedCard::revokePreviousRequested);
    _bodyColumn->addWidget(_secret);

    _name = new EmbedTextField({.label = QStringLiteral("Name"), .value = _view.embed.name, .maxLength = 120,
                                .required = true},
                               _body);
    connect(_name, &EmbedTextField::committed, this, [this](const std::optional<QString>& text) {
        if (text && !text->isEmpty())
            Q_EMIT nameCommitted(*text);
    });
    _bodyColumn->addWidget(_name);

    _sites = new EmbedSitesField(_view.embed.allowedOrigins, _body);
    connect(_sites, &EmbedSitesField::changed, this, &EmbedCard::sitesChanged);
    _bodyColumn->addWidget(_sites);

    _look = new EmbedLookEditor(_view.embed, _view.activity.uploading);
    connect(_look, &EmbedLookEditor::saveRequested, this, &EmbedCard::lookSaveRequested);
    connect(_look, &EmbedLookEditor::uploadRequested, this, &EmbedCard::avatarUploadRequested);
    _bodyColumn->addWidget(captioned(QStringLiteral("Look"), _look, _body));

    if (_blocks.answers && (_answers = _blocks.answers(_view.embed, nullptr)))
        _bodyColumn->addWidget(captioned(QStringLiteral("Answers"), _answers, _body));
    if (_blocks.instructions && (_instructions = _blocks.instructions(_view.embed, nullptr)))
        _bodyColumn->addWidget(captioned(QStringLiteral("Instructions"), _instructions, _body));

    if (_blocks.previewRoomTable && _blocks.saveRoomTable) {
        _roomTable = new EmbedRoomTableEditor(_view.embed.roomTable.value_or(embedDefaultRoomTable()),
                                              _blocks.previewRoomTable, _blocks.saveRoomTable);
        _bodyColumn->addWidget(captioned(QStringLiteral("Room table"), _roomTable, _body));
    }

    _snippets = new EmbedSnippetTabs(_view.embed.snippets);
    _bodyColumn->addWidget(captioned(QStringLiteral("Snippet"), _snippets, _body));

    if (_blocks.people && (_people = _blocks.people(_view.embed, nullptr)))
        _bodyColumn->addWidget(captioned(QStringLiteral("People"), _people, _body));

    buildActions();
    _column->addWidget(_body);
    refreshBody();
}

void EmbedCard::buildActions()
{
    // Made again when the secret comes or goes: the row would keep a hidden button's room.
    delete _actions;
    _rotate = nullptr;
    auto* actions = new WrapRow(8, _body);
    _actions = actions;
    _preview = smallButton(QStringLiteral("Open preview"), AppButtonVariant::outline, "embed-open-preview", actions);
    if (_view.embed.hasSecret)
        _rotate = smallButton(QStringLiteral("Rotate secret"), AppButtonVariant::outline, "embed-rotate", actions);
    _signOut = smallButton(QStringLiteral("Sign everyone out"), AppButtonVariant::outline, "embed-sign-out", actions);
    _status = smallButton(QString(), AppButtonVariant::outline, "embed-status", actions);
    _archive = smallButton(QStringLiteral("Archive"), AppButtonVariant::destructive, "embed-archive", actions);
    for (AppButton* button : {_preview, _rotate, _signOut, _status, _archive}) {
        if (button)
            actions->add(button);
    }
    connect(_preview, &AppButton::tapped, this, &EmbedCard::openPreviewRequested);
    if (_rotate)
        connect(_rotate, &AppButton::tapped, this, &EmbedCard::rotateRequested);
    connect(_signOut, &AppButton::tapped, this, &EmbedCard::signOutRequested);
    connect(_status, &AppButton::tapped, this, &EmbedCard::statusToggleRequested);
    connect(_archive, &AppButton::tapped, this, &EmbedCard::archiveRequested);
    _bodyColumn->addWidget(_actions);
}

void EmbedCard::refreshBody()
{
    if ((_rotate != nullptr) != _view.embed.hasSecret)
        buildActions();
    const EmbedCardActivity& activity = _view.activity;
    _secret->setInputs(secretInputsOf(_view));
    _name->setValue(_view.embed.name);
    _sites->setSites(_view.embed.allowedOrigins);
    _snippets->setSnippets(_view.embed.snippets);
    _look->setEmbed(_view.embed, activity.uploading);
    if (_roomTable)
        _roomTable->setTable(_view.embed.roomTable.value_or(embedDefaultRoomTable()));

    _preview->setLoading(_view.previewOpening);
    _preview->setInteractionEnabled(!activity.busy && !_view.previewOpening);
    if (_rotate) {
        _rotate->setLoading(activity.rotating);
        _rotate->setInteractionEnabled(!activity.busy);
    }
    _signOut->setLoading(activity.signingOut);
    _signOut->setInteractionEnabled(!activity.busy);
    _status->setLabel(_view.embed.status == EmbedStatus::active ? QStringLiteral("Disable") : QStringLiteral("Enable"));
    _status->setInteractionEnabled(!activity.busy);
    _archive->setLoading(activity.archiving);
    _archive->setInteractionEnabled(!activity.busy);
}

} // namespace tolvik
