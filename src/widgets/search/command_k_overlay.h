#pragma once

#include "models/search/search_result.h"
#include "utils/time/clock.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class AppSearchField;
class SearchNotifier;
class SearchResultItem;
class StateContainer;
struct SearchState;

// The global search panel of the main window: the field, a status line, the
// hits (or what stands in for them) and the key hints. It reads and commands
// the window's search state; typing searches 150 ms after the last change.
class CommandKOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 600;
    static constexpr int kMaxHeight = 500;
    static constexpr qint64 kDebounceMs = 150;
    using Navigate = std::function<void(const QString& location)>;

    CommandKOverlay(StateContainer& state, Navigate navigate, QWidget* parent = nullptr);
    ~CommandKOverlay() override;

    AppSearchField* field() const { return _field; }
    QList<SearchResultItem*> items() const { return _items; }
    // What the body shows now: "spinner", "noResults", "failed", "results" or "start".
    QString bodyKind() const { return _bodyKind; }
    QWidget* statusLine() const { return _status; }
    QWidget* footer() const { return _footer; }
    // Runs the search for the field's text now.
    void retry();
    // Opens a hit as a click or Enter does.
    void openHit(const SearchResult& hit);

    // 600 wide, as high as its content up to 500.
    QSize sizeHint() const override;

Q_SIGNALS:
    // The overlay asked to close (its dialog is dismissed as well).
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void runSearch(const QString& text);
    void render(const SearchState& state);
    void renderStatus(const SearchState& state);
    void renderBody(const SearchState& state);
    void renderSelection(int selectedIndex, bool animate = true);
    void closeOverlay();
    QWidget* makeFooter();

    QPointer<StateContainer> _state;
    QPointer<SearchNotifier> _notifier;
    Navigate _navigate;
    AppSearchField* _field;
    QWidget* _status;
    QVBoxLayout* _statusRow;
    QWidget* _body;
    QVBoxLayout* _bodyColumn;
    QScrollArea* _scroll = nullptr;
    QList<SearchResultItem*> _items;
    QList<SearchResult> _shownResults;
    QWidget* _footer;
    QString _bodyKind;
    TimerHandle _debounce;
    bool _closing = false;
};

} // namespace tolvik
