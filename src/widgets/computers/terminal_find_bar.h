#pragma once

#include "core/computers/terminal_text_search.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QKeyEvent;

#include <functional>
#include <memory>
#include <vector>

namespace tolvik {

namespace term {
class Terminal;
class TerminalController;
class TerminalHighlight;
} // namespace term

class AppIconButton;
class AppInput;

// The find bar over a live terminal: every match of its query in the whole buffer is marked
// through the controller (above 1000 only the current one), the current match in a stronger
// colour, and its row is handed to `reveal` to be centred. Enter steps forward, Shift+Enter back,
// both wrapping; Escape closes. Opening with a remembered query searches at once and starts at
// the last match. The marks go with the bar.
class TerminalFindBar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 256;
    static constexpr std::size_t kMarkLimit = 1000;

    struct Config
    {
        term::Terminal* terminal = nullptr;             // required; its active buffer is searched
        term::TerminalController* controller = nullptr; // required; carries the marks
        std::function<void(int row)> reveal;            // centres a buffer row
        QString initialQuery;
        // The find-step key of a key event (F3, Ctrl+G and their Shift forms): -1, +1 or 0.
        std::function<int(const QKeyEvent&)> findStepOf;
    };

    explicit TerminalFindBar(Config config, QWidget* parent = nullptr);
    ~TerminalFindBar() override;

    // Focuses the query with all of it selected.
    void focusQuery();
    // With a query, searches again one match on (+1) or back (-1).
    void step(int delta);
    void setQuery(const QString& text); // as if typed

    QString query() const;
    // "No matches", "3 of 7", or empty while the query is.
    QString countText() const;
    const std::vector<TerminalMatch>& matches() const { return _matches; }
    int current() const { return _current; }
    const std::vector<std::unique_ptr<term::TerminalHighlight>>& marks() const { return _marks; }
    AppInput* field() const { return _field; }
    AppIconButton* previousButton() const { return _previous; }
    AppIconButton* nextButton() const { return _next; }
    AppIconButton* closeButton() const { return _close; }

    // The marks' colours for the current theme.
    static QColor currentMatchColor();
    static QColor otherMatchColor();

Q_SIGNALS:
    void closeRequested();
    // Every edit of the query (not the remembered one put back).
    void queryChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void search(int step);
    void paintMarks();
    void clearMarks();
    void refresh();

    Config _config;
    AppInput* _field = nullptr;
    QWidget* _count = nullptr;
    AppIconButton* _previous = nullptr;
    AppIconButton* _next = nullptr;
    AppIconButton* _close = nullptr;
    std::vector<TerminalMatch> _matches;
    int _current = -1;
    std::vector<std::unique_ptr<term::TerminalHighlight>> _marks;
    bool _startPending = false;
};

} // namespace tolvik
