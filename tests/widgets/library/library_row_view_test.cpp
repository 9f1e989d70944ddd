#include "widgets/library/library_row_view.h"

#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "widgets/library/library_drag.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

LibraryDocNode page(const QString& id, const QString& title = QStringLiteral("Plan"))
{
    LibraryDocNode node;
    node.id = id;
    node.title = title;
    node.status = DocumentStatus::published;
    return node;
}

LibraryRowInputs inputsFor(LibraryNodeRef node, bool expanded = false)
{
    LibraryRowInputs inputs;
    inputs.row.node = std::move(node);
    inputs.row.expanded = expanded;
    return inputs;
}

TEST(LibraryRowParts, LockedBusySectionAndRoomItemRows)
{
    LibraryDocNode locked = page("l", "Secret");
    locked.locked = true;
    locked.hasChildren = true;
    locked.isPinned = true;
    LibraryRowInputs lockedRow = inputsFor(locked);
    lockedRow.acceptsDrop = true;
    lockedRow.showAccess = true;
    const LibraryRowParts lockedParts = libraryRowParts(lockedRow);
    EXPECT_FALSE(lockedParts.chevron);
    EXPECT_EQ(lockedParts.leading, LibraryRowLeading::lock);
    EXPECT_FALSE(lockedParts.accessLock);
    EXPECT_TRUE(lockedParts.trailing.isEmpty());
    EXPECT_FALSE(lockedParts.dragSource);
    EXPECT_FALSE(lockedParts.dropTarget);

    // A busy pinned draft with a label shows the spinner alone.
    LibraryDocNode draft = page("d");
    draft.status = DocumentStatus::draft;
    draft.isPinned = true;
    draft.label = QStringLiteral("PRD");
    LibraryRowInputs busy = inputsFor(draft);
    EXPECT_EQ(libraryRowParts(busy).trailing,
              (QList<LibraryRowTrailing>{LibraryRowTrailing::draft, LibraryRowTrailing::label, LibraryRowTrailing::pin}));
    busy.busy = true;
    EXPECT_EQ(libraryRowParts(busy).trailing, QList<LibraryRowTrailing>{LibraryRowTrailing::spinner});

    LibrarySectionNode section;
    section.id = QStringLiteral("section:drafts");
    const LibraryRowParts sectionParts = libraryRowParts(inputsFor(section));
    EXPECT_EQ(sectionParts.title, QString());
    EXPECT_EQ(sectionParts.leading, LibraryRowLeading::none);
    EXPECT_TRUE(sectionParts.chevron);

    LibraryRoomItemNode item;
    item.id = QStringLiteral("i1");
    item.kind = QStringLiteral("screen_recording");
    item.analysisStatus = QStringLiteral("running");
    LibraryRowInputs itemRow = inputsFor(item);
    itemRow.canSave = true;
    const LibraryRowParts itemParts = libraryRowParts(itemRow);
    EXPECT_EQ(itemParts.title, QStringLiteral("Untitled"));
    EXPECT_EQ(itemParts.leading, LibraryRowLeading::video);
    EXPECT_EQ(itemParts.subtitle, QStringLiteral("Wendo is watching it"));
    EXPECT_EQ(itemParts.trailing, QList<LibraryRowTrailing>{LibraryRowTrailing::save});
    LibraryRowView view;
    view.setInputs(itemRow);
    EXPECT_EQ(view.saveTooltip(), QStringLiteral("Save it to library"));
    item.savedDocumentId = QStringLiteral("doc-9");
    EXPECT_EQ(libraryRowParts(inputsFor(item)).trailing, QList<LibraryRowTrailing>{LibraryRowTrailing::saved});
}

TEST(LibraryRowParts, SelectionBoxesFoldersAndAccessLocks)
{
    LibraryDocNode collection = page("c", "Ops");
    collection.kind = QStringLiteral("collection");
    collection.hasChildren = true;
    LibraryRowInputs selecting = inputsFor(collection, true);
    selecting.checked = false;
    const LibraryRowParts folder = libraryRowParts(selecting);
    EXPECT_EQ(folder.leading, LibraryRowLeading::openFolder);
    EXPECT_TRUE(folder.chevronDown);
    EXPECT_FALSE(folder.dragSource);

    LibraryRowInputs checkedPage = inputsFor(page("p"));
    checkedPage.checked = true;
    EXPECT_EQ(libraryRowParts(checkedPage).leading, LibraryRowLeading::checked);
    checkedPage.checked = false;
    EXPECT_EQ(libraryRowParts(checkedPage).leading, LibraryRowLeading::checkBox);
    checkedPage.checked.reset();
    EXPECT_EQ(libraryRowParts(checkedPage).leading, LibraryRowLeading::page);
    EXPECT_TRUE(libraryRowParts(checkedPage).dragSource);

    struct Case
    {
        std::optional<DocumentAccessLevel> own;
        std::optional<DocumentAccessLevel> presumed;
        std::optional<QString> said;
    };
    const QList<Case> cases{
        {DocumentAccessLevel::workspace, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, DocumentAccessLevel::people, QStringLiteral("Only the people it is shared with can read this")},
        {DocumentAccessLevel::private_, DocumentAccessLevel::people, QStringLiteral("Only its owner can read this")},
        {DocumentAccessLevel::groups, std::nullopt, QStringLiteral("Only Design can read this")},
    };
    for (const Case& c : cases) {
        LibraryDocNode node = page("a");
        node.accessLevel = c.own;
        node.accessGroups = {QStringLiteral("Design")};
        LibraryRowInputs inputs = inputsFor(node);
        inputs.showAccess = true;
        inputs.presumedAccess = c.presumed;
        EXPECT_EQ(libraryRowParts(inputs).accessLock, c.said);
        inputs.showAccess = false;
        EXPECT_FALSE(libraryRowParts(inputs).accessLock);
    }
}

std::unique_ptr<QMimeData> dragOf(const QString& id)
{
    return std::unique_ptr<QMimeData>(libraryDragMimeData({id, QStringLiteral("Dragged")}));
}

bool sendDrop(LibraryRowView& row, const QMimeData& data, Qt::KeyboardModifiers modifiers)
{
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(&row, &enter);
    if (!enter.isAccepted())
        return false;
    EXPECT_TRUE(row.isHovering());
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(&row, &drop);
    EXPECT_FALSE(row.isHovering());
    return drop.isAccepted();
}

TEST(LibraryRowView, DropsOtherPagesWithTheAlsoAddFlagAndNeverItself)
{
    LibraryRowView row;
    row.resize(280, 32);
    LibraryRowInputs inputs = inputsFor(page("target"));
    inputs.acceptsDrop = true;
    row.setInputs(inputs);
    QSignalSpy dropped(&row, &LibraryRowView::dropped);

    const auto own = dragOf(QStringLiteral("target"));
    EXPECT_FALSE(sendDrop(row, *own, Qt::NoModifier));
    EXPECT_FALSE(row.isHovering());

    const auto other = dragOf(QStringLiteral("moved"));
    EXPECT_TRUE(sendDrop(row, *other, Qt::AltModifier));
    EXPECT_TRUE(sendDrop(row, *other, Qt::NoModifier));
    ASSERT_EQ(dropped.size(), 2);
    EXPECT_EQ(dropped[0][0].value<LibraryDrag>().id, QStringLiteral("moved"));
    EXPECT_TRUE(dropped[0][1].toBool());
    EXPECT_FALSE(dropped[1][1].toBool());

    // Text from another app is no library page.
    QMimeData text;
    text.setText(QStringLiteral("moved"));
    EXPECT_FALSE(sendDrop(row, text, Qt::NoModifier));

    inputs.acceptsDrop = false;
    row.setInputs(inputs);
    EXPECT_FALSE(row.acceptDrops());
    EXPECT_FALSE(sendDrop(row, *other, Qt::NoModifier));
    EXPECT_EQ(dropped.size(), 2);
}

TEST(LibraryRowView, ChevronTogglesWithoutTappingAndTheMenuOpensOnlyWhenGiven)
{
    QWidget window;
    window.resize(900, 400);
    new OverlayHost(&window);
    auto* row = new LibraryRowView(&window);
    row->setGeometry(0, 0, 300, 32);
    LibraryDocNode collection = page("c", "");
    collection.kind = QStringLiteral("collection");
    collection.hasChildren = true;
    LibraryRowInputs inputs = inputsFor(collection);
    row->setInputs(inputs);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy tapped(row, &AppInteraction::tapped);
    QSignalSpy toggled(row, &LibraryRowView::toggleRequested);

    EXPECT_EQ(row->chevronLabel(), QStringLiteral("Expand Untitled"));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->chevronRect().center().toPoint());
    EXPECT_EQ(toggled.size(), 1);
    EXPECT_EQ(tapped.size(), 0);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, 16));
    EXPECT_EQ(tapped.size(), 1);
    EXPECT_EQ(toggled.size(), 1);

    EXPECT_EQ(row->actionsMenu(), nullptr);
    int built = 0;
    row->setMenuBuilder([&built] {
        ++built;
        return QList<LibraryRowMenuEntry>{{QStringLiteral("Archive"), 0, false, {}}};
    });
    inputs.hasMenu = true;
    row->setInputs(inputs);
    ASSERT_NE(row->actionsMenu(), nullptr);
    EXPECT_EQ(row->actionsMenu()->trigger()->accessibleName(), QStringLiteral("Actions for Untitled"));
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(100, 16), row->mapToGlobal(QPoint(100, 16)));
    QCoreApplication::sendEvent(row, &context);
    EXPECT_TRUE(row->contextMenu()->isOpen());
    EXPECT_EQ(row->contextMenu()->rows().size(), 1);
    EXPECT_GE(built, 1);
    row->contextMenu()->close();

    inputs.hasMenu = false;
    row->setInputs(inputs);
    QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(100, 16), row->mapToGlobal(QPoint(100, 16)));
    QCoreApplication::sendEvent(row, &again);
    EXPECT_FALSE(row->contextMenu()->isOpen());
    EXPECT_FALSE(row->actionsMenu()->isVisible());
}

TEST(LibraryRowView, PagesAreDragSourcesOnlyOnDesktopWindowsOutsideSelection)
{
    QWidget window;
    window.resize(900, 300);
    auto* row = new LibraryRowView(&window);
    row->setGeometry(0, 0, 300, 32);
    LibraryRowInputs inputs = inputsFor(page("p"));
    row->setInputs(inputs);
    window.show();
    EXPECT_TRUE(row->isDragSource());
    inputs.checked = false;
    row->setInputs(inputs);
    EXPECT_FALSE(row->isDragSource());
    inputs.checked.reset();
    row->setInputs(inputs);
    window.resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->isDragSource());
}

TEST(LibraryDragData, RoundTripsThroughItsOwnType)
{
    const auto data = dragOf(QStringLiteral("p1"));
    EXPECT_EQ(draggedLibraryPage(data.get()), (LibraryDrag{QStringLiteral("p1"), QStringLiteral("Dragged")}));
    QMimeData broken;
    broken.setData(QString::fromLatin1(kLibraryDragMimeType), QByteArray("\x01\x02", 2));
    EXPECT_EQ(draggedLibraryPage(&broken), std::nullopt);
    EXPECT_EQ(draggedLibraryPage(nullptr), std::nullopt);
}

} // namespace
} // namespace tolvik
