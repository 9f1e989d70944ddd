#include "widgets/embeds/embed_room_table_editor.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/agents/approval_card.h"
#include "widgets/common/clear_scroll_area.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/app_input.h"
#include "utils/async/spawn.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kEditGlyph = 0xE1F9; // pencil
constexpr int kDeskNameMax = 60;
const char* const kEmptyGridName = "embed-room-empty";

AppButton* smallButton(const QString& label, AppButtonVariant variant, QWidget* parent)
{
    auto* button = new AppButton(label, parent);
    button->setVariant(variant);
    button->setSize(AppButtonSize::sm);
    return button;
}

SettingsText* caption(const QString& text, QWidget* parent)
{
    return new SettingsText(text, SettingsText::Role::caption, {}, parent);
}

AppInput* compactInput(const QString& label, const QString& hint, QWidget* parent)
{
    auto* input = new AppInput(AppInputVariant::standard, 1, parent);
    input->setAccessibleName(label);
    input->setHintText(hint);
    input->setMaximumWidth(240);
    return input;
}

// A one-line input with "Add", enabled while the trimmed text is not empty.
QWidget* addField(const QString& label, const QString& hint, std::function<void(const QString&)> submit,
                  QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("embed-room-add"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    AppInput* input = compactInput(label, hint, row);
    auto* add = smallButton(QStringLiteral("Add"), AppButtonVariant::outline, row);
    add->setIcon(glyphs::kPlus);
    add->setInteractionEnabled(false);
    line->addWidget(input, 1);
    line->addWidget(add);
    line->addStretch(0);
    auto run = [input, submit] {
        const QString text = input->text();
        if (text.trimmed().isEmpty())
            return;
        input->setText(QString());
        submit(text);
    };
    QObject::connect(input, &AppInput::textChanged, add,
                     [add](const QString& text) { add->setInteractionEnabled(!text.trimmed().isEmpty()); });
    QObject::connect(input, &AppInput::submitted, row, run);
    QObject::connect(add, &AppButton::tapped, row, run);
    return row;
}

// The confirmation's lightly tinted box.
class TintedBox : public QWidget
{
public:
    explicit TintedBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tokens.color(ColorRole::Accent), 0.07));
        painter.drawRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
    }
};

QString deskNameOf(const EmbedRoomTable& table, const QString& key)
{
    for (const EmbedDesk& desk : table.desks) {
        if (desk.key == key)
            return desk.name;
    }
    return key;
}

} // namespace

QString embedKindLabel(const QString& kind)
{
    if (kind == QLatin1String("*"))
        return QStringLiteral("Any other company");
    QString label = kind;
    label.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!label.isEmpty())
        label[0] = label[0].toUpper();
    return label;
}

QString embedRecordLabel(const QString& record)
{
    return record == QLatin1String("*") ? QStringLiteral("Any other record") : record;
}

EmbedRoomTableEditor::EmbedRoomTableEditor(EmbedRoomTable table, Preview preview, Save save, QWidget* parent)
    : QWidget(parent), _table(std::move(table)), _preview(std::move(preview)), _save(std::move(save))
{
    setObjectName(QStringLiteral("embed-room-table"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    rebuild();
}

EmbedRoomTableEditor::~EmbedRoomTableEditor() = default;

int EmbedRoomTableEditor::emptyGridCount() const
{
    int count = 0;
    for (QWidget* child : findChildren<QWidget*>(QString::fromLatin1(kEmptyGridName))) {
        if (child->parentWidget() && child->window() == window() && !child->isHidden())
            ++count;
    }
    return count;
}

void EmbedRoomTableEditor::setTable(EmbedRoomTable table)
{
    if (table == _table)
        return;
    _table = std::move(table);
    if (!_draft)
        rebuild();
}

void EmbedRoomTableEditor::edit(EmbedRoomTable draft)
{
    _draft = std::move(draft);
    rebuild();
}

void EmbedRoomTableEditor::cancel()
{
    _draft.reset();
    _message.reset();
    rebuild();
}

void EmbedRoomTableEditor::decline()
{
    _changes.reset();
    rebuild();
}

QCoro::Task<void> EmbedRoomTableEditor::save()
{
    if (!_draft || _step != Step::none || _changes)
        co_return;
    QPointer<EmbedRoomTableEditor> self(this);
    _step = Step::preview;
    _message.reset();
    rebuild();
    QCoro::Task<EmbedTableDryRun> running = _preview(_draft->saved());
    const EmbedTableDryRun result = co_await std::move(running);
    if (!self)
        co_return;
    if (!result.error && result.changed.empty() && _unseated) {
        QCoro::Task<void> applying = apply();
        co_await std::move(applying);
        co_return;
    }
    _step = Step::none;
    if (result.error)
        _message = *result.error;
    else if (result.changed.empty())
        _message = QStringLiteral("Nothing to save: the table is as it was.");
    else
        _changes = result.changed;
    rebuild();
}

QCoro::Task<void> EmbedRoomTableEditor::confirm()
{
    if (!_draft || !_changes || _step != Step::none)
        co_return;
    _step = Step::apply;
    _message.reset();
    rebuild();
    QCoro::Task<void> applying = apply();
    co_await std::move(applying);
}

QCoro::Task<void> EmbedRoomTableEditor::apply()
{
    QPointer<EmbedRoomTableEditor> self(this);
    QCoro::Task<std::optional<EmbedTableSaveRefusal>> saving = _save(_draft->saved());
    const std::optional<EmbedTableSaveRefusal> refusal = co_await std::move(saving);
    if (!self)
        co_return;
    _step = Step::none;
    _unseated = refusal && refusal->unseated;
    if (!_unseated)
        _changes.reset();
    if (!refusal) {
        _draft.reset();
        _message.reset();
    } else {
        _message = refusal->message;
    }
    rebuild();
}

void EmbedRoomTableEditor::rebuild()
{
    // Keep the desk name inputs of desks still there, with what is typed.
    const bool edits = editable();
    QSet<QString> keys;
    if (edits) {
        for (const EmbedDesk& desk : _draft->desks)
            keys.insert(desk.key);
    }
    for (auto it = _deskNames.begin(); it != _deskNames.end();) {
        if (!it.value() || !keys.contains(it.key())) {
            if (it.value())
                it.value()->deleteLater();
            it = _deskNames.erase(it);
        } else {
            it.value()->setParent(this);
            it.value()->hide();
            ++it;
        }
    }
    // The old content goes later: a tap inside it may have led here.
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _editButton = _saveButton = _cancelButton = _confirmButton = _declineButton = nullptr;

    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    if (!_changes) {
        auto* actions = new WrapRow(8, _content);
        if (!_draft) {
            _editButton = smallButton(QStringLiteral("Edit room table"), AppButtonVariant::outline, actions);
            _editButton->setObjectName(QStringLiteral("embed-room-edit"));
            _editButton->setIcon(kEditGlyph);
            connect(_editButton, &AppButton::tapped, this, [this] { edit(_table); });
            actions->add(_editButton);
        } else {
            _saveButton = smallButton(QStringLiteral("Save room table"), AppButtonVariant::primary, actions);
            _saveButton->setObjectName(QStringLiteral("embed-room-save"));
            _saveButton->setLoading(_step == Step::preview);
            _saveButton->setInteractionEnabled(_step == Step::none);
            connect(_saveButton, &AppButton::tapped, this, [this] {
                spawn(save(), "embeds.room-table-preview");
            });
            _cancelButton = smallButton(QStringLiteral("Cancel"), AppButtonVariant::ghost, actions);
            _cancelButton->setInteractionEnabled(_step == Step::none);
            connect(_cancelButton, &AppButton::tapped, this, &EmbedRoomTableEditor::cancel);
            actions->add(_saveButton);
            actions->add(_cancelButton);
        }
        column->addWidget(actions);
    } else {
        column->addWidget(buildConfirm(_content));
    }
    if (_message) {
        auto* line = new SettingsText(*_message, SettingsText::Role::caption,
                                      [](const AppTokens& tokens) { return tokens.color(ColorRole::Error); }, _content);
        line->setObjectName(QStringLiteral("embed-room-message"));
        line->setWordWrap(true);
        column->addWidget(line);
        // Said aloud as it appears, as a live region would be.
        QAccessibleEvent alert(line, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }

    const EmbedRoomTable& table = shown();
    auto* desksHeader = new AppSectionHeader(QStringLiteral("Desks"), _content);
    desksHeader->setCount(int(table.desks.size()));
    column->addWidget(desksHeader);
    column->addWidget(buildDesks(_content));
    for (const QString& kind : table.orderedKinds()) {
        column->addWidget(new AppSectionHeader(embedKindLabel(kind), _content));
        column->addWidget(buildGrid(embedKindLabel(kind), EmbedScope{kind}, _content));
    }
    column->addWidget(new AppSectionHeader(QStringLiteral("Staff"), _content));
    column->addWidget(buildGrid(QStringLiteral("Staff"), EmbedScope{}, _content));
    if (QWidget* records = buildRecords(_content))
        column->addWidget(records);
    _column->addWidget(_content);
}

QWidget* EmbedRoomTableEditor::buildConfirm(QWidget* parent)
{
    auto* box = new TintedBox(parent);
    box->setObjectName(QStringLiteral("embed-room-confirm"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(new SettingsText(QStringLiteral("Save this change to the room table?"), SettingsText::Role::body,
                                       {}, box));
    column->addWidget(new ArgumentRowsView(*_changes, box));
    auto* buttons = new WrapRow(8, box);
    const bool busy = _step == Step::apply;
    _confirmButton = smallButton(QStringLiteral("Confirm"), AppButtonVariant::primary, buttons);
    _confirmButton->setObjectName(QStringLiteral("embed-room-confirm-button"));
    _confirmButton->setLoading(busy);
    _confirmButton->setInteractionEnabled(!busy);
    connect(_confirmButton, &AppButton::tapped, this, [this] {
        spawn(confirm(), "embeds.room-table-save");
    });
    _declineButton = smallButton(QStringLiteral("Decline"), AppButtonVariant::outline, buttons);
    _declineButton->setInteractionEnabled(!busy);
    connect(_declineButton, &AppButton::tapped, this, &EmbedRoomTableEditor::decline);
    buttons->add(_confirmButton);
    buttons->add(_declineButton);
    column->addWidget(buttons);
    return box;
}

QWidget* EmbedRoomTableEditor::buildDesks(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const EmbedRoomTable& table = shown();
    if (!editable()) {
        for (const EmbedDesk& desk : table.desks) {
            auto* name = new SettingsText(desk.name, SettingsText::Role::caption, {}, box);
            column->addWidget(name);
        }
        return box;
    }
    int n = 0;
    for (const EmbedDesk& desk : table.desks) {
        ++n;
        auto* row = new QWidget(box);
        row->setObjectName(QStringLiteral("embed-desk-") + desk.key);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        QPointer<AppInput> input = _deskNames.value(desk.key);
        if (!input) {
            input = compactInput(QString(), QString(), row);
            input->setText(desk.name);
            if (auto* edit = qobject_cast<QLineEdit*>(input->editor()))
                edit->setMaxLength(kDeskNameMax);
            const QString key = desk.key;
            // Typing changes the draft alone; the rest follows when the input is left,
            // so the input being typed in is never taken apart.
            connect(input, &AppInput::textChanged, this, [this, key](const QString& text) {
                if (_draft && editable())
                    _draft = _draft->renameDesk(key, text);
            });
            connect(input, &AppInput::editingComplete, this, [this] {
                QTimer::singleShot(0, this, [this] {
                    if (editable())
                        rebuild();
                });
            });
            _deskNames.insert(desk.key, input);
        }
        input->setParent(row);
        input->setAccessibleName(QStringLiteral("Desk ") + QString::number(n) + QStringLiteral(" name"));
        input->show();
        line->addWidget(input, 1);
        auto* remove = new AppButton(QString(), row);
        remove->setVariant(AppButtonVariant::ghost);
        remove->setSize(AppButtonSize::iconSm);
        remove->setIcon(glyphs::kX);
        remove->setTooltip(QStringLiteral("Remove ") + desk.name);
        remove->setObjectName(QStringLiteral("embed-desk-remove"));
        remove->setInteractionEnabled(table.desks.size() != 1);
        const QString key = desk.key;
        connect(remove, &AppButton::tapped, this, [this, key] {
            if (_draft && editable() && _draft->desks.size() > 1)
                edit(_draft->removeDesk(key));
        });
        line->addWidget(remove);
        line->addStretch(1);
        column->addWidget(row);
    }
    column->addWidget(addField(QStringLiteral("New desk name"), QStringLiteral("Desk"),
                               [this](const QString& text) {
                                   if (_draft && editable())
                                       edit(_draft->addDesk(text));
                               },
                               box));
    return box;
}

QWidget* EmbedRoomTableEditor::buildGrid(const QString& title, const EmbedScope& scope, QWidget* parent)
{
    const EmbedRoomTable& table = shown();
    const bool edits = editable();
    const QStringList reachableList = table.reachable(scope);
    const QSet<QString> reachable(reachableList.cbegin(), reachableList.cend());
    QList<EmbedDesk> columns;
    for (const EmbedDesk& desk : table.desks) {
        if (edits || reachable.contains(desk.key))
            columns.append(desk);
    }
    const EmbedRoles roles = table.rolesOf(scope);

    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!edits && (roles.isEmpty() || columns.isEmpty())) {
        auto* empty = caption(QStringLiteral("No one sits here."), box);
        empty->setObjectName(QString::fromLatin1(kEmptyGridName));
        column->addWidget(empty);
        return box;
    }

    auto* grid = new QWidget();
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(12);
    cells->setVerticalSpacing(8);
    cells->addWidget(caption(QStringLiteral("Role"), grid), 0, 0);
    for (int c = 0; c < columns.size(); ++c) {
        const EmbedDesk& desk = columns[c];
        if (scope.kind && edits) {
            auto* tick = new QCheckBox(desk.name, grid);
            tick->setObjectName(QStringLiteral("embed-kind-desk-") + desk.key);
            tick->setChecked(reachable.contains(desk.key));
            const QString kind = *scope.kind;
            const QString key = desk.key;
            connect(tick, &QCheckBox::toggled, this, [this, kind, key](bool on) {
                if (_draft && editable())
                    edit(_draft->setKindDesk(kind, key, on));
            });
            cells->addWidget(tick, 0, c + 1);
        } else {
            cells->addWidget(caption(desk.name, grid), 0, c + 1);
        }
    }
    int r = 0;
    for (const auto& [role, levels] : roles.entries()) {
        ++r;
        cells->addWidget(new SettingsText(EmbedRoomTable::roleLabel(role), SettingsText::Role::caption, {}, grid), r, 0);
        for (int c = 0; c < columns.size(); ++c) {
            const EmbedDesk& desk = columns[c];
            const std::optional<QString> level = EmbedRoomTable::levelAt(levels, desk.key);
            if (edits && reachable.contains(desk.key)) {
                const QString roleName = role;
                const QString key = desk.key;
                const EmbedScope where = scope;
                auto* picker = new AppMenuField(
                    {{QStringLiteral("none"), QStringLiteral("-")},
                     {QStringLiteral("view"), QStringLiteral("Can view")},
                     {QStringLiteral("participate"), QStringLiteral("Can reply")}},
                    level.value_or(QStringLiteral("none")),
                    [this, where, roleName, key](const QVariant& value) {
                        if (!_draft || !editable())
                            return;
                        const QString chosen = value.toString();
                        edit(_draft->setLevel(where, roleName, key,
                                              chosen == QLatin1String("none") ? std::nullopt
                                                                              : std::optional<QString>(chosen)));
                    },
                    QString(), grid);
                picker->setObjectName(QStringLiteral("embed-level-") + role + QLatin1Char('-') + desk.key);
                picker->setAccessibleName(EmbedRoomTable::roleLabel(role) + QStringLiteral(" at ") + desk.name);
                cells->addWidget(picker, r, c + 1);
            } else {
                const QString text = reachable.contains(desk.key) ? EmbedRoomTable::levelLabel(level) : QStringLiteral("-");
                auto* cell = caption(text, grid);
                cell->setObjectName(QStringLiteral("embed-level-") + role + QLatin1Char('-') + desk.key);
                cells->addWidget(cell, r, c + 1);
            }
        }
    }
    cells->setColumnStretch(int(columns.size()) + 1, 1);
    QScrollArea* scroll = makeClearScrollArea(QStringLiteral("embed-room-grid"), box);
    scroll->setWidgetResizable(true);
    // Sideways only: a wide table scrolls instead of squeezing its columns.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(grid);
    grid->setAutoFillBackground(false); // the card shows through
    scroll->setFixedHeight(grid->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    grid->setMinimumWidth(grid->sizeHint().width());
    column->addWidget(scroll);
    if (edits) {
        const EmbedScope where = scope;
        column->addWidget(addField(QStringLiteral("New role for ") + title, QStringLiteral("Role"),
                                   [this, where](const QString& text) {
                                       if (_draft && editable())
                                           edit(_draft->addRole(where, text));
                                   },
                                   box));
    }
    return box;
}

QWidget* EmbedRoomTableEditor::buildRecords(QWidget* parent)
{
    const EmbedRoomTable& table = shown();
    const bool edits = editable();
    if (!edits && table.recordDesks.isEmpty())
        return nullptr;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("embed-room-records"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new AppSectionHeader(QStringLiteral("Record threads"), box));
    QList<AppMenuField::Entry> deskChoices;
    for (const EmbedDesk& desk : table.desks)
        deskChoices.append({desk.key, desk.name});
    for (const auto& [record, deskKey] : table.recordDesks.entries()) {
        const QString label = embedRecordLabel(record);
        if (!edits) {
            column->addWidget(caption(label, box));
            column->addWidget(new SettingsText(deskNameOf(table, deskKey), SettingsText::Role::body, {}, box));
            continue;
        }
        auto* row = new QWidget(box);
        row->setObjectName(QStringLiteral("embed-record-") + record);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* name = caption(label, row);
        name->setMinimumWidth(120);
        line->addWidget(name);
        const QString kind = record;
        auto* picker = new AppMenuField(
            deskChoices, deskKey,
            [this, kind](const QVariant& value) {
                if (_draft && editable())
                    edit(_draft->setRecordDesk(kind, value.toString()));
            },
            QString(), row);
        picker->setAccessibleName(QStringLiteral("Desk for ") + label);
        line->addWidget(picker, 1);
        auto* remove = new AppButton(QString(), row);
        remove->setVariant(AppButtonVariant::ghost);
        remove->setSize(AppButtonSize::iconSm);
        remove->setIcon(glyphs::kX);
        remove->setTooltip(QStringLiteral("Remove ") + label);
        connect(remove, &AppButton::tapped, this, [this, kind] {
            if (_draft && editable())
                edit(_draft->setRecordDesk(kind, std::nullopt));
        });
        line->addWidget(remove);
        column->addWidget(row);
    }
    if (edits) {
        column->addWidget(addField(QStringLiteral("New record kind"), QStringLiteral("Record kind"),
                                   [this](const QString& text) {
                                       // With no desk there is nowhere to point the record.
                                       if (_draft && editable() && !_draft->desks.isEmpty())
                                           edit(_draft->setRecordDesk(text, _draft->desks.first().key));
                                   },
                                   box));
    }
    return box;
}

} // namespace tolvik
