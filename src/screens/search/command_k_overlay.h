#pragma once

#include "models/search/search_result.h"
#include "utils/time/clock.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;
enum class AppButtonSize;
class AppSearchField;
class KeyedList;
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
    // The hits' rows that exist, in list order: those on screen (the list is virtual).
    QList<SearchResultItem*> items() const;
    // The row of results[index] when it is on screen.
    SearchResultItem* itemAt(int index) const;
    // The list of hits while the body shows results.
    KeyedList* hitsList() const { return _hits; }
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
    class HitRows;

    void onTextChanged(const QString& text);
    void runSearch(const QString& text);
    void render(const SearchState& state);
    void renderStatus(const SearchState& state);
    void renderBody(const SearchState& state);
    void showResults(const QList<SearchResult>& results);
    void renderSelection(int selectedIndex, bool animate = true);
    void closeOverlay();
    QWidget* makeFooter();
    AppButton* makeRetryButton(AppButtonSize size);

    QPointer<StateContainer> _state;
    QPointer<SearchNotifier> _notifier;
    Navigate _navigate;
    AppSearchField* _field;
    QWidget* _status;
    QVBoxLayout* _statusRow;
    QWidget* _body;
    QVBoxLayout* _bodyColumn;
    KeyedList* _hits = nullptr;
    QList<SearchResult> _shownResults;
    // One key per shown hit, in order, and each key's index.
    QStringList _hitKeys;
    QHash<QString, int> _hitAt;
    int _selectedIndex = -1;
    QWidget* _footer;
    QString _bodyKind;
    TimerHandle _debounce;
    bool _closing = false;
};

} // namespace tolvik
