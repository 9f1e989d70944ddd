#include "widgets/chat/ways_in/form_source_editor.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace form_source_editor_detail {

// A bordered box with the theme's corner radius.
class FieldBox final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens tokens = currentTokens();
        painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
        painter.setBrush(Qt::NoBrush);
        const double radius = tokens.radii.medium;
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

QFont captionFont()
{
    return AppleTypography::role(AppleTypography::regular(), AppFontSizes::caption()).toFont();
}

const QList<SourceFieldType>& fieldTypes()
{
    static const QList<SourceFieldType> types{SourceFieldType::text, SourceFieldType::email, SourceFieldType::url,
                                              SourceFieldType::textarea};
    return types;
}

} // namespace form_source_editor_detail

QString formFieldRemoveLabel(const QString& label, int position)
{
    return label.isEmpty() ? QStringLiteral("Remove field ") + QString::number(position)
                           : QStringLiteral("Remove ") + label;
}

FormSourceEditor::FormSourceEditor(SourceFormSettings form, FormSaveAction save, FormErrorReader errorReader,
                                   PanelRoute* route, QWidget* parent)
    : QWidget(parent)
    , _form(std::move(form))
    , _saveAction(std::move(save))
    , _errorReader(std::move(errorReader))
    , _route(route)
{
    setObjectName(QStringLiteral("formSourceEditor"));
    for (const SourceFormField& field : std::as_const(_form.fields))
        _drafts.append(Draft{field, field.label});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    _title = new AppInput(AppInputVariant::standard, 1, this);
    _title->setObjectName(QStringLiteral("formSourceEditorTitle"));
    _title->setLabel(QStringLiteral("Title"));
    _title->setText(_form.title);
    connect(_title, &AppInput::textChanged, this, [this](const QString& text) {
        if (text.size() > kFormTitleMaxLength) {
            _title->setText(text.left(kFormTitleMaxLength));
            return;
        }
        refresh();
    });
    column->addWidget(_title);

    auto* fieldsCaption = new ThemedLabel(QStringLiteral("Fields"), form_source_editor_detail::captionFont,
                                          [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
    column->addWidget(fieldsCaption);

    _fieldsHolder = new QWidget(this);
    _fieldsColumn = new QVBoxLayout(_fieldsHolder);
    _fieldsColumn->setContentsMargins(0, 0, 0, 0);
    _fieldsColumn->setSpacing(8);
    column->addWidget(_fieldsHolder);

    auto* add = new AppButton(QStringLiteral("Add field"), this);
    add->setObjectName(QStringLiteral("formSourceEditorAddField"));
    add->setVariant(AppButtonVariant::ghost);
    add->setSize(AppButtonSize::sm);
    add->setIcon(glyphs::kPlus);
    connect(add, &AppInteraction::tapped, this, [this] { addField(); });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch(1);
    column->addLayout(addRow);

    _errorLabel = new ThemedLabel(QString(), form_source_editor_detail::captionFont,
                                  [] { return currentTokens().color(ColorRole::Error); }, this);
    _errorLabel->setObjectName(QStringLiteral("formSourceEditorError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->hide();
    column->addWidget(_errorLabel);

    _invalidNote = new ThemedLabel(QStringLiteral("Give the form a title and every field a label."),
                                   form_source_editor_detail::captionFont,
                                   [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
    _invalidNote->setObjectName(QStringLiteral("formSourceEditorInvalidNote"));
    _invalidNote->setWordWrap(true);
    column->addWidget(_invalidNote);

    _cancel = new AppButton(QStringLiteral("Cancel"));
    _cancel->setObjectName(QStringLiteral("formSourceEditorCancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    _saveButton = new AppButton(QStringLiteral("Save"));
    _saveButton->setObjectName(QStringLiteral("formSourceEditorSave"));
    _saveButton->setVariant(AppButtonVariant::primary);
    connect(_cancel, &AppInteraction::tapped, this, [this] {
        if (_route && !_saving)
            _route->dismiss();
    });
    connect(_saveButton, &AppInteraction::tapped, this, [this] { spawn(this->save(), "ways in form save"); });

    rebuildFields();
}

std::optional<SourceFormSettings> FormSourceEditor::draft() const
{
    SourceFormSettings edited = _form;
    edited.title = _title->text();
    edited.refs.clear();
    edited.fields.clear();
    for (const Draft& draft : _drafts)
        edited.fields.append(draft.field.copyWith(std::nullopt, draft.label));
    return normalizeForm(edited);
}

void FormSourceEditor::addField()
{
    _drafts.append(Draft{SourceFormField{QString(), QString(), SourceFieldType::text, false}, QString()});
    rebuildFields();
}

void FormSourceEditor::removeField(int index)
{
    if (index < 0 || index >= _drafts.size() || _drafts.size() <= 1)
        return;
    _drafts.removeAt(index);
    rebuildFields();
}

void FormSourceEditor::rebuildFields()
{
    discardLayoutItems(_fieldsColumn);
    _removeButtons.clear();
    for (int i = 0; i < _drafts.size(); ++i)
        _fieldsColumn->addWidget(buildFieldBox(i));
    refresh();
}

QWidget* FormSourceEditor::buildFieldBox(int index)
{
    auto* box = new form_source_editor_detail::FieldBox(_fieldsHolder);
    box->setObjectName(QStringLiteral("formSourceEditorField%1").arg(index + 1));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);

    auto* labelRow = new QHBoxLayout;
    auto* label = new AppInput(AppInputVariant::compact, 1, box);
    label->setObjectName(QStringLiteral("formSourceEditorFieldLabel"));
    label->setLabel(QStringLiteral("Field ") + QString::number(index + 1) + QStringLiteral(" label"));
    label->setHintText(QStringLiteral("Label"));
    label->setText(_drafts[index].label);
    connect(label, &AppInput::textChanged, this, [this, label, index](const QString& text) {
        if (text.size() > kFormLabelMaxLength) {
            label->setText(text.left(kFormLabelMaxLength));
            return;
        }
        if (index < _drafts.size())
            _drafts[index].label = text;
        refresh();
    });
    labelRow->addWidget(label, 1);
    auto* remove = new AppIconButton(glyphs::kX, formFieldRemoveLabel(_drafts[index].label, index + 1), box);
    remove->setObjectName(QStringLiteral("formSourceEditorRemoveField"));
    connect(remove, &AppInteraction::tapped, this, [this, index] { removeField(index); });
    _removeButtons.append(remove);
    labelRow->addWidget(remove, 0, Qt::AlignVCenter);
    column->addLayout(labelRow);

    auto* optionsRow = new QHBoxLayout;
    QList<AppMenuField::Entry> entries;
    for (const SourceFieldType type : form_source_editor_detail::fieldTypes())
        entries.append({QVariant(int(type)), sourceFieldTypeLabel(type)});
    auto* type = new AppMenuField(entries, QVariant(int(_drafts[index].field.type)),
                                  [this, index](const QVariant& value) {
                                      if (value.isValid() && index < _drafts.size())
                                          _drafts[index].field.type = static_cast<SourceFieldType>(value.toInt());
                                  },
                                  QString(), box);
    type->setObjectName(QStringLiteral("formSourceEditorFieldType"));
    optionsRow->addWidget(type, 1);
    auto* requiredText = new ThemedLabel(QStringLiteral("Required"), form_source_editor_detail::captionFont,
                                         [] { return currentTokens().color(ColorRole::TextSecondary); }, box);
    optionsRow->addWidget(requiredText);
    auto* required = new AppSwitch(box);
    required->setObjectName(QStringLiteral("formSourceEditorFieldRequired"));
    required->setSemanticLabel(QStringLiteral("Required"));
    required->setValue(_drafts[index].field.required);
    connect(required, &AppSwitch::toggled, this, [this, index](bool value) {
        if (index < _drafts.size())
            _drafts[index].field.required = value;
    });
    optionsRow->addWidget(required);
    column->addLayout(optionsRow);
    return box;
}

void FormSourceEditor::refresh()
{
    const bool valid = draft().has_value();
    for (int i = 0; i < _removeButtons.size(); ++i) {
        _removeButtons[i]->setTooltip(formFieldRemoveLabel(_drafts.value(i).label, i + 1));
        _removeButtons[i]->setInteractionEnabled(_drafts.size() > 1);
    }
    _invalidNote->setVisible(!valid);
    _saveButton->setInteractionEnabled(valid && !_saving);
    _saveButton->setLoading(_saving);
    _cancel->setInteractionEnabled(!_saving);
}

void FormSourceEditor::setError(const std::optional<QString>& error)
{
    _errorLabel->setText(error.value_or(QString()));
    _errorLabel->setVisible(error.has_value());
}

QCoro::Task<void> FormSourceEditor::save()
{
    const std::optional<SourceFormSettings> edited = draft();
    if (!edited || _saving)
        co_return;
    QPointer<FormSourceEditor> self(this);
    _saving = true;
    setError(std::nullopt);
    refresh();
    const FormSaveAction action = _saveAction;
    const FormErrorReader errorReader = _errorReader;
    const bool saved = co_await action(*edited);
    // Closed meanwhile: the save still ended in the state holder; nothing more to show.
    if (!self)
        co_return;
    if (saved) {
        if (self->_route)
            self->_route->close(true);
        co_return;
    }
    self->_saving = false;
    std::optional<QString> error = errorReader ? errorReader() : std::nullopt;
    self->setError(error.value_or(QStringLiteral("Couldn't save the form.")));
    self->refresh();
}

QWidget* buildFormSourceEditorPanel(PanelRoute& route, const FormErrorReader& errorReader,
                                    const SourceFormSettings& form, const FormSaveAction& save)
{
    auto* body = new FormSourceEditor(form, save, errorReader, &route);
    auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Edit form")), body,
                                    {body->cancelButton(), body->saveButton()}, 420, 0, false, true);
    panel->setObjectName(QStringLiteral("formSourceEditorPanel"));
    return panel;
}

QCoro::Task<void> showFormSourceEditor(QWidget* context, FormErrorReader errorReader, SourceFormSettings form,
                                       FormSaveAction save)
{
    PanelBuilder builder = [errorReader, form, save](PanelRoute& route) {
        return buildFormSourceEditorPanel(route, errorReader, form, save);
    };
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(context, std::move(builder));
    co_await shown;
}

} // namespace tolvik
