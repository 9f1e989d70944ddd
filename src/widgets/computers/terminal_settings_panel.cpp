#include "widgets/computers/terminal_settings_panel.h"

#include "core/computers/terminal_settings.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kTerminalPanelMinusGlyph = 0xE11C;
constexpr char32_t kTerminalPanelTrashGlyph = 0xE18D;

ThemedLabel* terminalPanelText(const QString& text, TextStyle style, int ink, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [ink] { return currentTokens().ink(ink); }, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TerminalSettingsPanel::TerminalSettingsPanel(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    column->addWidget(terminalPanelText(QStringLiteral("Appearance"), AppleTypography::captionStyle(), 50, this));

    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(4);
    sizeRow->addWidget(terminalPanelText(QStringLiteral("Font size"), AppleTypography::bodyStyle(), 90, this));
    sizeRow->addStretch(1);
    _smaller = new AppIconButton(kTerminalPanelMinusGlyph, QStringLiteral("Smaller text"), this);
    _size = terminalPanelText(QString(), AppleTypography::bodyStyle(), 90, this);
    _size->setAlignment(Qt::AlignCenter);
    _size->setFixedWidth(32);
    _larger = new AppIconButton(glyphs::kPlus, QStringLiteral("Larger text"), this);
    sizeRow->addWidget(_smaller);
    sizeRow->addWidget(_size);
    sizeRow->addWidget(_larger);
    column->addLayout(sizeRow);
    connect(_smaller, &AppInteraction::tapped, this, [this] { Q_EMIT settingsWritten(zoomedTerminalSettings(_settings, -1)); });
    connect(_larger, &AppInteraction::tapped, this, [this] { Q_EMIT settingsWritten(zoomedTerminalSettings(_settings, 1)); });

    auto* cursorRow = new QHBoxLayout;
    cursorRow->setSpacing(4);
    cursorRow->addWidget(terminalPanelText(QStringLiteral("Cursor"), AppleTypography::bodyStyle(), 90, this));
    cursorRow->addStretch(1);
    const auto shapeButton = [this, cursorRow](const QString& label, const QString& key) {
        auto* button = new AppButton(label, this);
        button->setSize(AppButtonSize::xs);
        cursorRow->addWidget(button);
        connect(button, &AppInteraction::tapped, this,
                [this, key] { Q_EMIT settingsWritten(withTerminalCursorStyle(_settings, key)); });
        return button;
    };
    _block = shapeButton(QStringLiteral("Block"), QStringLiteral("block"));
    _bar = shapeButton(QStringLiteral("Bar"), QStringLiteral("bar"));
    _underline = shapeButton(QStringLiteral("Underline"), QStringLiteral("underline"));
    column->addLayout(cursorRow);

    column->addSpacing(16);
    column->addWidget(terminalPanelText(QStringLiteral("Snippets"), AppleTypography::captionStyle(), 50, this));

    _rows = new QWidget(this);
    _rowsLayout = new QVBoxLayout(_rows);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(6);
    column->addWidget(_rows);

    column->addSpacing(8);
    _name = new AppInput(AppInputVariant::standard, 1, this);
    _name->setHintText(QStringLiteral("Name"));
    if (auto* line = qobject_cast<QLineEdit*>(_name->editor()))
        line->setMaxLength(kTerminalSnippetNameMax);
    column->addWidget(_name);
    column->addSpacing(6);
    _command = new AppInput(AppInputVariant::standard, 3, this);
    _command->setHintText(QStringLiteral("Command"));
    column->addWidget(_command);
    column->addSpacing(6);
    connect(_name, &AppInput::textChanged, this, [this] { refresh(); });
    connect(_command, &AppInput::textChanged, this, [this] { refresh(); });

    _add = new AppButton(QStringLiteral("Add snippet"), this);
    _add->setVariant(AppButtonVariant::outline);
    _add->setSize(AppButtonSize::sm);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(_add);
    addRow->addStretch(1);
    column->addLayout(addRow);
    column->addStretch(1);
    connect(_add, &AppInteraction::tapped, this, [this] { addSnippet(); });

    rebuildRows();
    refresh();
}

void TerminalSettingsPanel::setSettings(const Json& settings)
{
    _settings = settings.is_object() ? settings : Json::object();
    refresh();
}

void TerminalSettingsPanel::setSnippets(const Json& snippets)
{
    _snippets = snippets.is_object() ? snippets : Json::object();
    rebuildRows();
    refresh();
}

void TerminalSettingsPanel::setCanType(bool canType)
{
    if (canType == _canType)
        return;
    _canType = canType;
    rebuildRows();
}

AppButton* TerminalSettingsPanel::cursorButton(const QString& key) const
{
    if (key == QLatin1String("bar"))
        return _bar;
    if (key == QLatin1String("underline"))
        return _underline;
    return _block;
}

QString TerminalSettingsPanel::sizeText() const
{
    return _size->text();
}

void TerminalSettingsPanel::refresh()
{
    const double size = terminalFontSize(_settings).value_or(kTerminalFontSizeDefault);
    _size->setText(QString::number(int(std::floor(size + 0.5))));
    _smaller->setInteractionEnabled(size > kTerminalFontSizeMin);
    _larger->setInteractionEnabled(size < kTerminalFontSizeMax);
    const QString shape = terminalCursorStyleKey(_settings);
    for (AppButton* button : {_block, _bar, _underline})
        button->setVariant(button == cursorButton(shape) ? AppButtonVariant::secondary : AppButtonVariant::ghost);

    const bool full = int(terminalSnippets(_snippets).size()) >= kTerminalSnippetsMax;
    _name->setFieldEnabled(!full);
    _command->setFieldEnabled(!full);
    _add->setLabel(full ? QStringLiteral("50 snippets is the most") : QStringLiteral("Add snippet"));
    _add->setInteractionEnabled(!full && !_name->text().trimmed().isEmpty() && !_command->text().isEmpty());
}

void TerminalSettingsPanel::rebuildRows()
{
    discardLayoutItems(_rowsLayout);
    const std::vector<TerminalSnippet> snippets = terminalSnippets(_snippets);
    if (snippets.empty()) {
        auto* empty = terminalPanelText(
            QStringLiteral("Keep commands you type often. Choosing one types it at the prompt without pressing Enter."),
            AppleTypography::captionStyle(), 70, _rows);
        empty->setWordWrap(true);
        _rowsLayout->addWidget(empty);
        return;
    }
    for (const TerminalSnippet& snippet : snippets) {
        auto* row = new QWidget(_rows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = terminalPanelText(snippet.name, AppleTypography::bodyStyle(), 90, row);
        TextStyle mono = AppleTypography::captionStyle();
        mono.family = AppleTypography::monoFontFamily();
        auto* command = terminalPanelText(QString(snippet.text).replace(QLatin1Char('\n'), QLatin1Char(' ')), mono, 50, row);
        for (ThemedLabel* label : {name, command}) {
            label->setMinimumWidth(0);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            label->setToolTip(label == name ? snippet.name : snippet.text);
            texts->addWidget(label);
        }
        line->addLayout(texts, 1);
        auto* type = new AppButton(QStringLiteral("Type"), row);
        type->setVariant(AppButtonVariant::outline);
        type->setSize(AppButtonSize::xs);
        type->setInteractionEnabled(_canType);
        type->setTooltip(_canType ? QStringLiteral("Type it at the prompt, without pressing Enter")
                                  : QStringLiteral("Take the keyboard to type into this session"));
        connect(type, &AppInteraction::tapped, this, [this, text = snippet.text] { Q_EMIT typeRequested(text); });
        line->addWidget(type);
        auto* remove = new AppIconButton(kTerminalPanelTrashGlyph, QStringLiteral("Delete ") + snippet.name, row);
        connect(remove, &AppInteraction::tapped, this, [this, id = snippet.id] {
            Q_EMIT snippetsWritten(terminalSnippetsJson(withoutTerminalSnippet(terminalSnippets(_snippets), id)));
        });
        line->addWidget(remove);
        _rowsLayout->addWidget(row);
    }
}

void TerminalSettingsPanel::addSnippet()
{
    std::vector<TerminalSnippet> snippets = terminalSnippets(_snippets);
    if (int(snippets.size()) >= kTerminalSnippetsMax)
        return;
    const std::optional<TerminalSnippet> snippet = makeTerminalSnippet(_name->text(), _command->text());
    if (!snippet)
        return;
    snippets.push_back(*snippet);
    _name->setText(QString());
    _command->setText(QString());
    Q_EMIT snippetsWritten(terminalSnippetsJson(snippets));
}

} // namespace tolvik
