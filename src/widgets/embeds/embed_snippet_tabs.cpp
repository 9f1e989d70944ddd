#include "widgets/embeds/embed_snippet_tabs.h"

#include "core/theme/apple_typography.h"
#include "widgets/panels/copy_controls.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_tabs.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

const EmbedSnippet* shownEmbedSnippet(const QList<EmbedSnippet>& snippets, const std::optional<QString>& chosen)
{
    if (snippets.isEmpty())
        return nullptr;
    if (chosen)
        for (const EmbedSnippet& snippet : snippets)
            if (snippet.key == *chosen)
                return &snippet;
    return &snippets.first();
}

EmbedSnippetTabs::EmbedSnippetTabs(QList<EmbedSnippet> snippets, QWidget* parent)
    : QWidget(parent), _snippets(std::move(snippets)), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    rebuild();
}

EmbedSnippetTabs::~EmbedSnippetTabs() = default;

void EmbedSnippetTabs::setSnippets(QList<EmbedSnippet> snippets)
{
    _snippets = std::move(snippets);
    rebuild();
}

void EmbedSnippetTabs::choose(const QString& key)
{
    _chosen = key;
    showChosen();
}

void EmbedSnippetTabs::rebuild()
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    _tabs = nullptr;
    _code = nullptr;
    _copy = nullptr;
    _copyRow = nullptr;
    _empty = nullptr;
    if (_snippets.isEmpty()) {
        _empty = new SettingsFieldNote(QStringLiteral("Snippets aren't available on this server."), false, this);
        _column->addWidget(_empty);
        return;
    }

    // The bar scrolls sideways when its tabs do not fit.
    auto* strip = new QScrollArea(this);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _tabs = new AppTabs(strip);
    _tabs->setVariant(AppTabsVariant::line);
    QList<AppTabItem> items;
    for (const EmbedSnippet& snippet : std::as_const(_snippets))
        items.append(AppTabItem{snippet.key, snippet.label, nullptr});
    _tabs->setTabs(items);
    strip->setWidget(_tabs);
    strip->setFixedHeight(_tabs->sizeHint().height() + 4);
    connect(_tabs, &AppTabs::valueChosen, this, [this](const QVariant& value) { choose(value.toString()); });
    _column->addWidget(strip);
    _column->addSpacing(8);

    _code = new QPlainTextEdit(this);
    _code->setObjectName(QStringLiteral("embed-snippet-code"));
    _code->setReadOnly(true);
    _code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _code->setLineWrapMode(QPlainTextEdit::NoWrap);
    _code->setFrameShape(QFrame::NoFrame);
    TextStyle mono = AppleTypography::role(AppleTypography::regular(), 12);
    mono.family = AppleTypography::monoFontFamily();
    _code->setFont(mono.toFont());
    // The same near-black panel in light and dark themes.
    _code->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #1A1A1A; color: #E6EDF3; border-radius: 8px;"
                                        " padding: 12px; }"));
    _code->setMaximumHeight(kMaxCodeHeight);
    _column->addWidget(_code);
    _column->addSpacing(4);
    _copyRow = new QWidget(this);
    auto* copyLine = new QHBoxLayout(_copyRow);
    copyLine->setContentsMargins(0, 0, 0, 0);
    copyLine->addStretch(1);
    _column->addWidget(_copyRow);
    showChosen();
}

void EmbedSnippetTabs::showChosen()
{
    const EmbedSnippet* snippet = shown();
    if (!snippet || !_code)
        return;
    _tabs->setValue(snippet->key);
    _code->setProperty("snippetKey", snippet->key);
    _code->setAccessibleName(QStringLiteral("embed-snippet-") + snippet->key);
    if (_code->toPlainText() != snippet->text)
        _code->setPlainText(snippet->text);
    // Copy takes the shown snippet's whole text, never a selection.
    delete _copy;
    _copy = new CopyButton(snippet->text, _copyRow);
    _copyRow->layout()->addWidget(_copy);
}

} // namespace tolvik
