#include "widgets/embeds/embeds_section.h"

#include "widgets/embeds/embed_card.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

NewEmbedForm::NewEmbedForm(QWidget* parent) : QWidget(parent)
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SettingsFieldLabel(QStringLiteral("Name"), content));
    _input = new AppInput(AppInputVariant::standard, 1, content);
    _input->setObjectName(QStringLiteral("embed-new-name"));
    _input->setHintText(QStringLiteral("Support chat"));
    if (auto* line = qobject_cast<QLineEdit*>(_input->editor()))
        line->setMaxLength(kMaxName);
    column->addWidget(_input);
    _error = new SettingsFieldNote(QString(), true, content);
    _error->hide();
    column->addWidget(_error);
    auto* buttons = new WrapRow(8, content);
    _cancel = new AppButton(QStringLiteral("Cancel"), buttons);
    _cancel->setVariant(AppButtonVariant::outline);
    _cancel->setSize(AppButtonSize::sm);
    _create = new AppButton(QStringLiteral("Create"), buttons);
    _create->setVariant(AppButtonVariant::primary);
    _create->setSize(AppButtonSize::sm);
    _create->setObjectName(QStringLiteral("embed-new-create"));
    buttons->add(_cancel);
    buttons->add(_create);
    column->addWidget(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsCard(content, this));

    connect(_input, &AppInput::textChanged, this, [this] { refresh(); });
    connect(_input, &AppInput::submitted, this, [this] { submit(); });
    connect(_create, &AppButton::tapped, this, [this] { submit(); });
    connect(_cancel, &AppButton::tapped, this, &NewEmbedForm::cancelled);
    refresh();
    QTimer::singleShot(0, _input->editor(), [editor = _input->editor()] { editor->setFocus(); });
}

void NewEmbedForm::setCreating(bool creating, const std::optional<QString>& error)
{
    _creating = creating;
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value());
    refresh();
}

void NewEmbedForm::submit()
{
    const QString name = _input->text().trimmed();
    if (name.isEmpty() || _creating)
        return;
    Q_EMIT submitted(name);
}

void NewEmbedForm::refresh()
{
    _input->setFieldEnabled(!_creating);
    _cancel->setInteractionEnabled(!_creating);
    _create->setLoading(_creating);
    _create->setInteractionEnabled(!_creating && !_input->text().trimmed().isEmpty());
}

EmbedsSection::EmbedsSection(CardFactory cards, QWidget* parent)
    : QWidget(parent), _factory(std::move(cards)), _root(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("embeds-section"));
    _root->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

EmbedsSection::~EmbedsSection() = default;

void EmbedsSection::setView(EmbedsSectionView view)
{
    const bool shapeChanged = view.permitted != _view.permitted || view.featureAllowed != _view.featureAllowed ||
                              view.workspaceName != _view.workspaceName;
    _view = std::move(view);
    if (shapeChanged || !_page)
        rebuild();
    else
        syncCards();
}

void EmbedsSection::openForm()
{
    if (_form || !_view.permitted)
        return;
    _form = new NewEmbedForm(_page);
    _form->setObjectName(QStringLiteral("embed-new-form"));
    connect(_form, &NewEmbedForm::submitted, this, &EmbedsSection::createRequested);
    connect(_form, &NewEmbedForm::cancelled, this, [this] {
        _form->deleteLater();
        _form = nullptr;
        syncCards();
    });
    _column->insertWidget(1, _form);
    syncCards();
}

void EmbedsSection::created(const QString& embedId)
{
    if (_form) {
        _form->deleteLater();
        _form = nullptr;
    }
    _openId = embedId;
    syncCards();
}

void EmbedsSection::setOpenCard(const std::optional<QString>& embedId)
{
    _openId = embedId;
    for (auto it = _cards.begin(); it != _cards.end(); ++it) {
        const bool open = _openId == it.key();
        if (it.value()->view().open != open) {
            EmbedCardView next = it.value()->view();
            next.open = open;
            it.value()->setView(std::move(next));
        }
    }
}

void EmbedsSection::toggle(const QString& embedId)
{
    setOpenCard(_openId == embedId ? std::nullopt : std::optional<QString>(embedId));
}

QStringList EmbedsSection::cardOrder() const
{
    QStringList order;
    for (int i = 0; _cardsColumn && i < _cardsColumn->count(); ++i) {
        if (auto* card = qobject_cast<EmbedCard*>(_cardsColumn->itemAt(i)->widget()))
            order.append(card->embedId());
    }
    return order;
}

void EmbedsSection::rebuild()
{
    delete _page;
    _page = nullptr;
    _form = nullptr;
    _new = nullptr;
    _empty = nullptr;
    _denied = nullptr;
    _failure = nullptr;
    _spinner = nullptr;
    _cards.clear();
    _cardsColumn = nullptr;

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    _page = scroll;
    _root->addWidget(scroll);
    auto* holder = new QWidget();
    auto* centred = new QHBoxLayout(holder);
    centred->setContentsMargins(16, 16, 16, 96); // clear of the floating composer
    auto* columnBox = new QWidget(holder);
    columnBox->setMaximumWidth(760);
    centred->addWidget(columnBox, 1, Qt::AlignTop);
    _column = new QVBoxLayout(columnBox);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
    scroll->setWidget(holder);

    if (!_view.permitted) {
        _denied = new AppEmptyState(QStringLiteral("Owners and admins only"), AppEmptyStateVariant::list, columnBox);
        _denied->setMessage(QStringLiteral("A team workspace's owners and admins set up Embedded Wendo."));
        _column->addStretch(1);
        _column->addWidget(_denied, 0, Qt::AlignHCenter);
        _column->addStretch(1);
        return;
    }

    _headerRow = new QWidget(columnBox);
    auto* header = new QHBoxLayout(_headerRow);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    header->addWidget(new SettingsFieldLabel(QStringLiteral("Embeds"), _headerRow));
    header->addWidget(new ScopeTag(SettingScope::workspace, _view.workspaceName, false, _headerRow));
    header->addWidget(new AlphaTag(false, _headerRow));
    header->addStretch(1);
    if (_view.featureAllowed) {
        _new = new AppButton(QStringLiteral("New embedded Wendo"), _headerRow);
        _new->setObjectName(QStringLiteral("embed-new"));
        _new->setVariant(AppButtonVariant::primary);
        _new->setSize(AppButtonSize::sm);
        _new->setIcon(glyphs::kPlus);
        connect(_new, &AppButton::tapped, this, &EmbedsSection::openForm);
        header->addWidget(_new);
    }
    _column->addWidget(_headerRow);

    _cardsBox = new QWidget(columnBox);
    _cardsColumn = new QVBoxLayout(_cardsBox);
    _cardsColumn->setContentsMargins(0, 0, 0, 0);
    _cardsColumn->setSpacing(12);
    _column->addWidget(_cardsBox);
    _column->addStretch(1);
    syncCards();
}

void EmbedsSection::syncCards()
{
    if (!_cardsColumn)
        return;
    if (_new)
        _new->setVisible(!_form);
    if (_form)
        _form->setCreating(_view.creating, _view.createError);

    const bool none = _view.embeds.isEmpty();
    const bool failed = none && _view.error.has_value();
    const QString failureText = QStringLiteral("Couldn't load your embeds. ") + _view.error.value_or(QString());
    if (failed && (!_failure || _failure->note()->text() != failureText || _failure->retryButton()->isLoading() != _view.loading)) {
        delete _failure;
        _failure = new SettingsLoadFailure(failureText, _view.loading, true, _cardsBox);
        _failure->setObjectName(QStringLiteral("embeds-load-failure"));
        connect(_failure, &SettingsLoadFailure::retryRequested, this, &EmbedsSection::retryRequested);
        _cardsColumn->insertWidget(0, _failure);
    } else if (!failed && _failure) {
        delete _failure;
        _failure = nullptr;
    }

    const bool waiting = none && !failed && (!_view.hydrated || _view.loading);
    if (waiting && !_spinner) {
        _spinner = new AppSpinner(AppSpinnerSize::md, _cardsBox);
        _cardsColumn->addWidget(_spinner, 0, Qt::AlignHCenter);
    } else if (!waiting && _spinner) {
        delete _spinner;
        _spinner = nullptr;
    }

    const bool emptyShown = none && !failed && !waiting && !_form;
    if (emptyShown && !_empty) {
        _empty = new AppEmptyState(QStringLiteral("No embedded Wendo yet"), AppEmptyStateVariant::compact, _cardsBox);
        _empty->setObjectName(QStringLiteral("embeds-empty"));
        if (_view.featureAllowed)
            _empty->setMessage(QStringLiteral("Put Wendo on your website for your customers."));
        _cardsColumn->addWidget(_empty);
    } else if (!emptyShown && _empty) {
        delete _empty;
        _empty = nullptr;
    }

    QSet<QString> kept;
    for (const Embed& embed : _view.embeds)
        kept.insert(embed.id);
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (!kept.contains(it.key())) {
            delete it.value();
            it = _cards.erase(it);
        } else {
            ++it;
        }
    }
    // Cards follow the list's order after any load failure or spinner.
    int at = (_failure ? 1 : 0) + (_spinner ? 1 : 0);
    for (const Embed& embed : _view.embeds) {
        EmbedCard* card = _cards.value(embed.id);
        const bool open = _openId == embed.id;
        if (!card) {
            card = _factory ? _factory(embed, open, _cardsBox) : nullptr;
            if (!card)
                continue;
            _cards.insert(embed.id, card);
            const QString id = embed.id;
            connect(card, &EmbedCard::toggleRequested, this, [this, id] { toggle(id); });
        } else if (card->view().open != open) {
            EmbedCardView next = card->view();
            next.open = open;
            card->setView(std::move(next));
        }
        if (_cardsColumn->indexOf(card) != at) {
            _cardsColumn->removeWidget(card);
            _cardsColumn->insertWidget(at, card);
        }
        ++at;
    }
}

} // namespace tolvik
