#include "widgets/library/library_kind_label_panel.h"

#include "core/documents/document_kinds.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/library/library_view.h"
#include "widgets/library/library_chip.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QFont sizedFont(double size, int weight = 400, double spacing = 0)
{
    TextStyle style = AppleTypography::role(weight, size);
    style.letterSpacing = spacing > 0 ? spacing : style.letterSpacing;
    return style.toFont();
}

ThemedLabel* inkLabel(const QString& text, double size, int ink, int weight = 400, double spacing = 0)
{
    auto* label = new ThemedLabel(
        text, [size, weight, spacing] { return sizedFont(size, weight, spacing); },
        [ink] { return currentTokens().ink(ink); });
    label->setWordWrap(true);
    return label;
}

// A section: its title in capitals, 6 points, the content, 16 points below.
QWidget* section(const QString& title, QWidget* content)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(6);
    column->addWidget(inkLabel(title.toUpper(), 10, 40, AppleTypography::semibold(), 0.65));
    column->addWidget(content);
    return box;
}

struct KindChoice
{
    std::optional<QString> kind;
    QString label;
};

const QList<KindChoice>& kindChoices()
{
    static const QList<KindChoice> choices{{std::nullopt, QStringLiteral("Page")},
                                           {QStringLiteral("process"), QStringLiteral("Process")},
                                           {QStringLiteral("collection"), QStringLiteral("Collection")}};
    return choices;
}

QString lifecycleDescription(Lifecycle lifecycle)
{
    switch (lifecycle) {
    case Lifecycle::evergreen: return QStringLiteral("The current truth, kept up to date.");
    case Lifecycle::working: return QStringLiteral("A piece of work that ends: a plan, a spec, a report.");
    case Lifecycle::source: break;
    }
    return {};
}

bool kindChosenHere(const std::optional<QString>& kind)
{
    return !kind || *kind == QLatin1String("process") || *kind == QLatin1String("collection");
}

} // namespace

LibraryKindLabelPanel::LibraryKindLabelPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("libraryKindLabelPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 16);
    titleRow->setSpacing(8);
    _title = new ThemedLabel(
        {}, [] { return sizedFont(16, AppleTypography::semibold()); }, [] { return currentTokens().ink(90); });
    _title->setObjectName(QStringLiteral("libraryKindLabelTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(_title, 1);
    _spinner = new AppSpinner(AppSpinnerSize::sm);
    _spinner->setColor(currentTokens().ink(40));
    _spinner->hide();
    titleRow->addWidget(_spinner);
    column->addLayout(titleRow);

    // Kind: chips, or the note of a kind set elsewhere.
    auto* kindContent = new QWidget;
    auto* kindColumn = new QVBoxLayout(kindContent);
    kindColumn->setContentsMargins(0, 0, 0, 0);
    _kindRow = new WrapRow(6);
    kindColumn->addWidget(_kindRow);
    _kindNote = inkLabel({}, 12, 60);
    kindColumn->addWidget(_kindNote);
    _kindBox = section(QStringLiteral("Kind"), kindContent);
    column->addWidget(_kindBox);

    auto* lifecycleContent = new QWidget;
    auto* lifecycleColumn = new QVBoxLayout(lifecycleContent);
    lifecycleColumn->setContentsMargins(0, 0, 0, 0);
    lifecycleColumn->setSpacing(6);
    _lifecycleRow = new WrapRow(6);
    lifecycleColumn->addWidget(_lifecycleRow);
    _lifecycleDescription = inkLabel({}, 12, 40);
    lifecycleColumn->addWidget(_lifecycleDescription);
    _lifecycleNote = inkLabel(QStringLiteral("A record of what happened; it has no lifecycle."), 12, 60);
    lifecycleColumn->addWidget(_lifecycleNote);
    _lifecycleBox = section(QStringLiteral("Lifecycle"), lifecycleContent);
    column->addWidget(_lifecycleBox);

    auto* labelContent = new QWidget;
    auto* labelColumn = new QVBoxLayout(labelContent);
    labelColumn->setContentsMargins(0, 0, 0, 0);
    labelColumn->setSpacing(8);
    _field = new AppInput;
    _field->setObjectName(QStringLiteral("libraryLabelField"));
    _field->setHintText(QStringLiteral("PRD, Pitch deck, Interview kit..."));
    if (auto* line = qobject_cast<QLineEdit*>(_field->editor()))
        line->setMaxLength(kLabelMaxLength);
    labelColumn->addWidget(_field);
    _suggestionRow = new WrapRow(6);
    labelColumn->addWidget(_suggestionRow);
    column->addWidget(section(QStringLiteral("Label"), labelContent));

    _error = new ThemedLabel(
        {}, [] { return sizedFont(12); }, [] { return currentTokens().color(ColorRole::Error); });
    _error->setObjectName(QStringLiteral("libraryKindLabelError"));
    _error->setWordWrap(true);
    _error->hide();
    column->addWidget(_error);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 12, 0, 0);
    actions->addStretch(1);
    _done = new AppButton(QStringLiteral("Done"));
    _done->setVariant(AppButtonVariant::outline);
    _done->setSize(AppButtonSize::md);
    actions->addWidget(_done);
    column->addLayout(actions);

    connect(_done, &AppInteraction::tapped, this, &LibraryKindLabelPanel::doneRequested);
    connect(_field, &AppInput::textChanged, this, [this] { rebuildSuggestions(); });
    // Leaving the field commits it; so does submitting (which also ends the editing).
    connect(_field, &AppInput::editingComplete, this, &LibraryKindLabelPanel::commitLabel);
}

LibraryKindLabelPanel::~LibraryKindLabelPanel() = default;

void LibraryKindLabelPanel::setInputs(LibraryKindLabelInputs inputs)
{
    const bool first = !_hasInputs;
    _inputs = std::move(inputs);
    _hasInputs = true;
    // While nothing runs the page's own label is the truth; while a commit of ours runs, ours is.
    if (first || !_inputs.busy)
        _knownLabel = DocumentKinds::cleanLabel(_inputs.node.label);
    if (first)
        _field->setText(_inputs.node.label.value_or(QString()));
    _title->setText(titleText());
    _title->setToolTip(titleText());
    _spinner->setVisible(_inputs.busy);
    _field->setFieldEnabled(!_inputs.busy);
    _error->setVisible(_inputs.error.has_value());
    _error->setText(_inputs.error.value_or(QString()));
    rebuildChoices();
    rebuildSuggestions();
}

QString LibraryKindLabelPanel::titleText() const
{
    const QString title = _inputs.node.title.isEmpty() ? QStringLiteral("Untitled") : _inputs.node.title;
    return QStringLiteral("What is ") + title + QStringLiteral("?");
}

QString LibraryKindLabelPanel::kindNote() const
{
    return kindChosenHere(_inputs.node.kind) ? QString()
                                             : DocumentKinds::kindLabel(_inputs.node.kind) + QStringLiteral(". Set by what made it.");
}

QString LibraryKindLabelPanel::lifecycleNote() const
{
    return _inputs.node.lifecycle == Lifecycle::source ? _lifecycleNote->text() : QString();
}

QString LibraryKindLabelPanel::errorText() const
{
    return _inputs.error.value_or(QString());
}

AppIconButton* LibraryKindLabelPanel::clearButton() const
{
    return _clear.data();
}

bool LibraryKindLabelPanel::showsSpinner() const
{
    return _spinner->isVisibleTo(this);
}

void LibraryKindLabelPanel::rebuildChoices()
{
    const LibraryDocNode& node = _inputs.node;
    const bool busy = _inputs.busy;

    _kindRow = freshWrapRow(_kindRow, 6);
    _kindChips.clear();
    const bool chooseKind = kindChosenHere(node.kind);
    _kindRow->setVisible(chooseKind);
    _kindNote->setVisible(!chooseKind);
    _kindNote->setText(kindNote());
    if (chooseKind) {
        for (const KindChoice& choice : kindChoices()) {
            const bool selected = choice.kind == node.kind;
            auto* chip = new LibraryChip(choice.label, selected);
            chip->setPressable(!busy && !selected);
            const std::optional<QString> kind = choice.kind;
            connect(chip, &AppInteraction::tapped, this, [this, kind] {
                // A collection keeps its role; a page or a process loses it.
                const std::optional<QString> role =
                    kind == QLatin1String("collection") ? _inputs.node.role : std::optional<QString>();
                Q_EMIT classifyRequested(DocumentClassification::kindAndRole(kind, role));
            });
            _kindRow->add(chip);
            _kindChips.append(chip);
        }
        _kindRow->relayout();
    }

    _lifecycleRow = freshWrapRow(_lifecycleRow, 6);
    _lifecycleChips.clear();
    const bool source = node.lifecycle == Lifecycle::source;
    _lifecycleRow->setVisible(!source);
    _lifecycleDescription->setVisible(!source);
    _lifecycleNote->setVisible(source);
    if (!source) {
        const QList<QPair<Lifecycle, QString>> lifecycles{{Lifecycle::evergreen, QStringLiteral("Current")},
                                                          {Lifecycle::working, QStringLiteral("Working")}};
        for (const auto& [lifecycle, label] : lifecycles) {
            const bool selected = node.lifecycle == lifecycle;
            auto* chip = new LibraryChip(label, selected);
            chip->setPressable(!busy && !selected);
            const QString name = lifecycleName(lifecycle);
            connect(chip, &AppInteraction::tapped, this,
                    [this, name] { Q_EMIT classifyRequested(DocumentClassification::lifecycleOnly(name)); });
            _lifecycleRow->add(chip);
            _lifecycleChips.append(chip);
        }
        _lifecycleRow->relayout();
        _lifecycleDescription->setText(lifecycleDescription(node.lifecycle));
    }

    const bool hasLabel = node.label && !node.label->isEmpty();
    if (hasLabel && !_clear) {
        auto* clear = new AppIconButton(glyphs::kX, QStringLiteral("Clear label"));
        clear->setObjectName(QStringLiteral("libraryClearLabel"));
        connect(clear, &AppInteraction::tapped, this, [this] {
            if (_inputs.busy)
                return;
            _field->setText({});
            commit({});
        });
        _field->setTrailing(clear);
        _clear = clear;
    }
    if (_clear)
        _clear->setVisible(hasLabel);
    if (_clear)
        _clear->setInteractionEnabled(!busy);
}

void LibraryKindLabelPanel::rebuildSuggestions()
{
    _suggestionRow = freshWrapRow(_suggestionRow, 6);
    _suggestionChips.clear();
    const QStringList shown = shownLabelSuggestions(_inputs.suggestions, _field->text());
    _suggestionRow->setVisible(!shown.isEmpty());
    for (const QString& suggestion : shown) {
        auto* chip = new LibraryChip(suggestion, false);
        chip->setPressable(!_inputs.busy);
        connect(chip, &AppInteraction::tapped, this, [this, suggestion] {
            _field->setText(suggestion);
            commit(suggestion);
        });
        _suggestionRow->add(chip);
        _suggestionChips.append(chip);
    }
    _suggestionRow->relayout();
}

void LibraryKindLabelPanel::commitLabel()
{
    commit(_field->text());
}

void LibraryKindLabelPanel::commit(const QString& text)
{
    if (!_hasInputs)
        return;
    const LibraryLabelCommit result = libraryLabelCommit(text, _inputs.suggestions, _knownLabel);
    if (_field->text() != result.label.value_or(QString()))
        _field->setText(result.label.value_or(QString()));
    if (!result.changes)
        return;
    _knownLabel = result.label;
    Q_EMIT classifyRequested(DocumentClassification::labelOnly(result.label));
}

} // namespace tolvik
