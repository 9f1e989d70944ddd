#pragma once

#include "models/library/library_overview.h"
#include "utils/time/clock.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;

namespace tolvik {

class AnchoredMenu;
class AnchoredMenuController;
class AppButton;
class ClampedText;
class Pressable;

// The page a row menu acts on: what the library page menu needs when the tree does not hold it.
struct OverviewMenuTarget
{
    QString label; // for assistive technologies
    QString id;
    QString title;
    std::optional<QString> parentId;
    std::optional<QString> kind;
    std::optional<QString> status;
};

// Gives the rows of a row menu (the library page menu); the screen that places the block binds it.
using OverviewMenuRows = std::function<QList<QWidget*>(const OverviewMenuTarget&, AnchoredMenuController&)>;

// A 28-point button that opens the page menu below it, aligned to its end, 224 wide.
AnchoredMenu* makeOverviewRowMenu(OverviewMenuTarget target, OverviewMenuRows rows);

// One block of the overview: the title as a section label with its add action, the hint, then the
// content. Sections stand 32 apart; the last adds nothing below.
class OverviewSection : public QWidget
{
    Q_OBJECT

public:
    OverviewSection(const QString& title, const std::optional<QString>& hint, const std::optional<QString>& actionLabel,
                    QWidget* content, bool last, QWidget* parent = nullptr);

    QString title() const { return _title; }
    QString hintText() const;
    AppButton* actionButton() const { return _action; }
    QWidget* content() const { return _content; }

Q_SIGNALS:
    void actionRequested();

private:
    QString _title;
    QLabel* _hint = nullptr;
    AppButton* _action = nullptr;
    QWidget* _content = nullptr;
};

// The small grey line of an empty block.
QLabel* makeOverviewEmpty(const QString& text);

// One row: the title with its badge, the meta line under it, the element below; one tappable
// surface on the left and the trailing controls on its right.
class OverviewRow : public QWidget
{
    Q_OBJECT

public:
    OverviewRow(const QString& title, const std::optional<QString>& meta, const std::optional<QString>& badge,
                QList<QWidget*> trailing = {}, QWidget* below = nullptr, QWidget* parent = nullptr);

    QString titleText() const;
    // Empty when the row has no meta line.
    QString metaText() const;
    QString badgeText() const { return _badge; }
    Pressable* surface() const { return _surface; }

Q_SIGNALS:
    void tapped();

private:
    Pressable* _surface = nullptr;
    QLabel* _title = nullptr;
    ClampedText* _meta = nullptr;
    QString _badge;
};

// Which list a block draws.
enum class OverviewListKind { processes, work, decisions, meetings, linkedWork };

// The rows of one list of the overview, with its empty line and its "All" link. Taps are told by
// signals; the screen decides what opens.
class OverviewList : public QWidget
{
    Q_OBJECT

public:
    static OverviewList* processes(const OverviewListed<OverviewPlain>& listed, OverviewMenuRows menuRows);
    static OverviewList* work(const OverviewListed<OverviewWork>& listed, OverviewMenuRows menuRows, Instant now,
                              bool desktop);
    static OverviewList* dated(const OverviewListed<OverviewDated>& listed, const QString& emptyText,
                               const QString& noun, Instant now);
    static OverviewList* linkedWork(const QList<OverviewLinkedWork>& items, bool goalsAllowed);

    QList<OverviewRow*> rows() const { return _rows; }
    // The empty line's text; empty while rows show.
    QString emptyText() const;
    // The "All" link, or null when the backend held nothing back.
    AppButton* allLink() const { return _all; }
    // The wrap-up button of a work item, or null.
    AppButton* wrapUpButton(const QString& id) const;

Q_SIGNALS:
    void openRequested(const QString& id);
    // A linked goal or task: its task route.
    void linkedOpenRequested(const QString& id, bool goal);
    void wrapUpRequested(const QString& id);
    void allRequested();

private:
    explicit OverviewList(QWidget* parent = nullptr);
    void addRow(OverviewRow* row, const QString& id);
    void finish(const QString& empty, const std::optional<QString>& allText);

    QBoxLayout* _column = nullptr;
    QList<OverviewRow*> _rows;
    QLabel* _empty = nullptr;
    AppButton* _all = nullptr;
    QList<AppButton*> _wrapUps;
};

// The collections under the page as cards: two columns from 520 points, one below.
class OverviewCollections : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTwoColumnsWidth = 520;

    explicit OverviewCollections(const QList<OverviewCollection>& items, QWidget* parent = nullptr);

    int columns() const { return _columns; }
    QList<Pressable*> cards() const { return _cards; }
    QString emptyText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void openRequested(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;

    QList<Pressable*> _cards;
    QLabel* _empty = nullptr;
    mutable int _columns = 1;
};

// Two blocks side by side from 640 points (equal columns, 32 apart, top-aligned), stacked below.
class OverviewSplit : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSideBySideWidth = 640;

    OverviewSplit(QWidget* first, QWidget* second, QWidget* parent = nullptr);
    bool sideBySide() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* _layout = nullptr;
};

// The row under a collection page's title: the group chips on the left, the page's actions on the
// right (on their own line below the chips under 600 points).
class CollectionOverviewHeaderView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kOneLineWidth = 600;

    CollectionOverviewHeaderView(OverviewMenuTarget page, OverviewMenuRows menuRows, QWidget* parent = nullptr);

    // The page's group, or none for no chips.
    void setGroup(const std::optional<OverviewGroup>& group);
    QString groupChipText() const;
    AppButton* roomChip() const { return _room; }
    AppButton* newPageButton() const { return _newPage; }
    AppButton* askButton() const { return _ask; }
    AppButton* shareButton() const { return _share; }
    bool actionsOnOwnLine() const;

Q_SIGNALS:
    void newPageRequested();
    void askRequested();
    void shareRequested();
    void roomRequested(const QString& roomId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    QBoxLayout* _layout = nullptr;
    QWidget* _chips = nullptr;
    QLabel* _groupChip = nullptr;
    AppButton* _room = nullptr;
    QWidget* _actions = nullptr;
    AppButton* _newPage = nullptr;
    AppButton* _ask = nullptr;
    AppButton* _share = nullptr;
    std::optional<QString> _roomId;
};

} // namespace tolvik
