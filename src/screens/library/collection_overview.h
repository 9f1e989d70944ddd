#pragma once

#include "models/documents/document.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QShowEvent;
class QVBoxLayout;

namespace tolvik {

class AppSpinner;
class Clock;
class CollectionOverviewHeaderView;
class LibraryOverviewNotifier;
class OverviewSection;
class StateContainer;
class ThemedLabel;
struct LibraryOverview;

// Whether a page shows an overview: a collection always, any other page while the window's tree
// holds its row and that row has children.
bool hasDocumentOverview(StateContainer& state, const Document& document);

// Lends the document pages their overview (documentOverviewViewsProvider): this one, its header,
// and the page's linked-work picker for its goals and tasks.
void installDocumentOverviewViews(StateContainer& state);

// What linking a goal or task to the page needs; the document page's picker serves it.
struct CollectionOverviewLinkRequest
{
    QWidget* anchor = nullptr;
    QString documentId;
    QStringList linkedIds;
    std::optional<QString> teamId;
    std::function<void()> onChanged; // after a link the server took
};
using CollectionOverviewLinkPicker = std::function<void(CollectionOverviewLinkRequest)>;

// The body under a collection page's editor: how the part of the company behind the page works,
// what is in progress, its collections, decisions and meetings, the goals and tasks that link to
// it, recent changes and how much is archived, each with its way to add more. It follows the
// page's overview holder (cached copy first) and the window's tree, and is empty for a page
// without an overview.
class CollectionOverview : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kUnavailableText = "This page is no longer available to you";

    // `pickLinkedWork` opens the link picker; none: the linked-work section offers no action.
    CollectionOverview(StateContainer& state, Document document, CollectionOverviewLinkPicker pickLinkedWork = {},
                       QWidget* parent = nullptr);
    ~CollectionOverview() override;

    const Document& document() const { return _document; }
    // The clock relative times are told against; none: the window's process clock.
    void setClock(const Clock* clock);
    // The sections shown now, top to bottom; empty while there is no overview.
    QList<OverviewSection*> sections() const { return _sections; }
    OverviewSection* section(const QString& title) const;
    // The strip's text ("This page is no longer available to you") or empty.
    QString stripText() const;
    bool showsSpinner() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void bindHolder();
    void render();
    void clearBody();
    void open(const QString& id);
    void create(const QString& prompt, std::optional<QString> kind, std::optional<QString> lifecycle);
    void showArchive();
    void pickLinkedWork();
    void expandInSidebar();
    QWidget* buildSections(const LibraryOverview& overview);

    QPointer<StateContainer> _state;
    Document _document;
    CollectionOverviewLinkPicker _pickLinkedWork;
    const Clock* _clock = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    ThemedLabel* _strip = nullptr;
    AppSpinner* _spinner = nullptr;
    QList<OverviewSection*> _sections;
    QPointer<LibraryOverviewNotifier> _bound;
    bool _renderQueued = false;
    struct Drawn;
    std::unique_ptr<Drawn> _drawn; // what the sections show now
};

// The row under a collection page's title: the group chips and "New page", "Ask Wendo", "Share"
// and the page's menu. Hidden for a page without an overview. `share` runs the page's share.
class CollectionOverviewHeader : public QWidget
{
    Q_OBJECT

public:
    CollectionOverviewHeader(StateContainer& state, Document document, std::function<void()> share,
                             QWidget* parent = nullptr);

    CollectionOverviewHeaderView* view() const { return _view; }

private:
    void bindHolder();
    void render();

    QPointer<StateContainer> _state;
    Document _document;
    std::function<void()> _share;
    CollectionOverviewHeaderView* _view = nullptr;
    QPointer<LibraryOverviewNotifier> _bound;
};

} // namespace tolvik
