#pragma once

#include "models/embeds/embed.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QVBoxLayout;

namespace tolvik {

class AppTabs;
class CopyButton;
class SettingsFieldNote;

// The snippet shown for a chosen key: the first with that key, else the first one.
const EmbedSnippet* shownEmbedSnippet(const QList<EmbedSnippet>& snippets, const std::optional<QString>& chosen);

// The ready-made code the backend sends for an embed: one tab per snippet, its
// code in a dark read-only panel that scrolls both ways, and Copy of the whole text.
class EmbedSnippetTabs : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxCodeHeight = 320;

    explicit EmbedSnippetTabs(QList<EmbedSnippet> snippets, QWidget* parent = nullptr);
    ~EmbedSnippetTabs() override;

    void setSnippets(QList<EmbedSnippet> snippets);
    void choose(const QString& key);
    const EmbedSnippet* shown() const { return shownEmbedSnippet(_snippets, _chosen); }

    AppTabs* tabs() const { return _tabs; }
    QPlainTextEdit* code() const { return _code; }
    CopyButton* copyButton() const { return _copy; }
    SettingsFieldNote* emptyNote() const { return _empty; }

private:
    void rebuild();
    void showChosen();

    QList<EmbedSnippet> _snippets;
    std::optional<QString> _chosen;
    QVBoxLayout* _column;
    AppTabs* _tabs = nullptr;
    QPlainTextEdit* _code = nullptr;
    CopyButton* _copy = nullptr;
    SettingsFieldNote* _empty = nullptr;
    QWidget* _copyRow = nullptr;
};

} // namespace tolvik
