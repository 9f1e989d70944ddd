#include "providers/chat/rooms/chat_room_list.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

using RoomListItem = ChatRoomList::Item;

// Each room has a label that grows along the list, so its place is found by descending on it.
// Labels start in the middle of the range, spaced widely. A room put between two neighbours
// takes a small step below the later one (half their gap once that is small), so rooms put
// again and again at one place, as arrivals below a pinned row are, use up the gap slowly;
// when no gap is left the list is labelled again.
constexpr quint64 kRoomLabelStart = quint64(1) << 62;
constexpr quint64 kRoomLabelGap = quint64(1) << 32;
constexpr quint64 kRoomLabelStep = quint64(1) << 16;

// A room's place in the id tree: rooms listed twice sort by their place in the list.
struct RoomIdKey
{
    QString id;
    quint64 label = 0;
};

bool roomTreeLess(quint64 a, quint64 b)
{
    return a < b;
}

bool roomTreeLess(const RoomIdKey& a, const RoomIdKey& b)
{
    const int byId = a.id.compare(b.id);
    return byId < 0 || (byId == 0 && a.label < b.label);
}


quint64 roomTreeMix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A node's priority follows from its key alone, so one set of keys always makes one tree:
// two values that hold the same rooms at the same labels compare node by node.
quint64 roomTreePriority(quint64 label)
{
    return roomTreeMix(label);
}

quint64 roomTreePriority(const RoomIdKey& key)
{
    return roomTreeMix(key.label ^ (quint64(qHash(key.id)) << 1));
}

// An immutable treap node: every edit copies the path it walks and shares the rest.
template <typename K>
struct RoomTreeNode
{
    K key;
    RoomListItem room;
    quint64 priority = 0;
    qsizetype size = 1;
    std::shared_ptr<const RoomTreeNode> left;
    std::shared_ptr<const RoomTreeNode> right;
    // The subtree's counts under each tally slot, made on first ask (-1 until then); a node never
    // changes, so they stay true. Read and written on the thread that holds the list.
    mutable std::array<qsizetype, ChatRoomList::kTallySlots> tallies{-1, -1, -1, -1};
};

template <typename K>
using RoomTree = std::shared_ptr<const RoomTreeNode<K>>;

template <typename K>
qsizetype roomTreeSize(const RoomTree<K>& tree)
{
    return tree ? tree->size : 0;
}

template <typename K>
RoomTree<K> roomTreeMake(const K& key, const RoomListItem& room, quint64 priority, RoomTree<K> left, RoomTree<K> right)
{
    auto node = std::make_shared<RoomTreeNode<K>>();
    node->key = key;
    node->room = room;
    node->priority = priority;
    node->size = 1 + roomTreeSize(left) + roomTreeSize(right);
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
}

template <typename K>
RoomTree<K> roomTreeWith(const RoomTreeNode<K>& node, RoomTree<K> left, RoomTree<K> right)
{
    return roomTreeMake(node.key, node.room, node.priority, std::move(left), std::move(right));
}

// The keys before `key`, and the others.
template <typename K>
std::pair<RoomTree<K>, RoomTree<K>> roomTreeSplit(const RoomTree<K>& tree, const K& key)
{
    if (!tree)
        return {};
    if (roomTreeLess(tree->key, key)) {
        auto [left, right] = roomTreeSplit(tree->right, key);
        return {roomTreeWith(*tree, tree->left, std::move(left)), std::move(right)};
    }
    auto [left, right] = roomTreeSplit(tree->left, key);
    return {std::move(left), roomTreeWith(*tree, std::move(right), tree->right)};
}

// Every key of `a` before every key of `b`.
template <typename K>
RoomTree<K> roomTreeJoin(const RoomTree<K>& a, const RoomTree<K>& b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->priority > b->priority)
        return roomTreeWith(*a, a->left, roomTreeJoin(a->right, b));
    return roomTreeWith(*b, roomTreeJoin(a, b->left), b->right);
}

template <typename K>
RoomTree<K> roomTreeInsert(const RoomTree<K>& tree, const K& key, const RoomListItem& room)
{
    const quint64 priority = roomTreePriority(key);
    if (!tree || priority > tree->priority) {
        auto [left, right] = roomTreeSplit(tree, key);
        return roomTreeMake(key, room, priority, std::move(left), std::move(right));
    }
    if (roomTreeLess(key, tree->key))
        return roomTreeWith(*tree, roomTreeInsert(tree->left, key, room), tree->right);
    return roomTreeWith(*tree, tree->left, roomTreeInsert(tree->right, key, room));
}

// Only called with a key the tree holds.
template <typename K>
RoomTree<K> roomTreeErase(const RoomTree<K>& tree, const K& key)
{
    if (!tree)
        return tree;
    if (roomTreeLess(key, tree->key))
        return roomTreeWith(*tree, roomTreeErase(tree->left, key), tree->right);
    if (roomTreeLess(tree->key, key))
        return roomTreeWith(*tree, tree->left, roomTreeErase(tree->right, key));
    return roomTreeJoin(tree->left, tree->right);
}

// The same key with another room; only called with a key the tree holds.
template <typename K>
RoomTree<K> roomTreeReplace(const RoomTree<K>& tree, const K& key, const RoomListItem& room)
{
    if (roomTreeLess(key, tree->key))
        return roomTreeWith(*tree, roomTreeReplace(tree->left, key, room), tree->right);
    if (roomTreeLess(tree->key, key))
        return roomTreeWith(*tree, tree->left, roomTreeReplace(tree->right, key, room));
    return roomTreeMake(tree->key, room, tree->priority, tree->left, tree->right);
}

template <typename K>
const RoomTreeNode<K>* roomTreeAt(const RoomTree<K>& tree, qsizetype i)
{
    const RoomTreeNode<K>* node = tree.get();
    while (node) {
        const qsizetype left = roomTreeSize(node->left);
        if (i < left) {
            node = node->left.get();
        } else if (i == left) {
            return node;
        } else {
            i -= left + 1;
            node = node->right.get();
        }
    }
    return nullptr;
}

// How many keys come before `key`.
template <typename K>
qsizetype roomTreeRank(const RoomTree<K>& tree, const K& key)
{
    qsizetype before = 0;
    const RoomTreeNode<K>* node = tree.get();
    while (node) {
        if (roomTreeLess(node->key, key)) {
            before += roomTreeSize(node->left) + 1;
            node = node->right.get();
        } else {
            node = node->left.get();
        }
    }
    return before;
}

// The first node whose key is not before `key`, or null.
template <typename K>
const RoomTreeNode<K>* roomTreeLowerBound(const RoomTree<K>& tree, const K& key)
{
    const RoomTreeNode<K>* found = nullptr;
    const RoomTreeNode<K>* node = tree.get();
    while (node) {
        if (roomTreeLess(node->key, key)) {
            node = node->right.get();
        } else {
            found = node;
            node = node->left.get();
        }
    }
    return found;
}

template <typename K, typename F>
void roomTreeEach(const RoomTree<K>& tree, const F& visit)
{
    if (!tree)
        return;
    roomTreeEach(tree->left, visit);
    visit(*tree);
    roomTreeEach(tree->right, visit);
}

// Sizes of a tree built below, children first.
template <typename K>
qsizetype roomTreeSetSizes(RoomTreeNode<K>* node)
{
    if (!node)
        return 0;
    node->size = 1 + roomTreeSetSizes(const_cast<RoomTreeNode<K>*>(node->left.get()))
        + roomTreeSetSizes(const_cast<RoomTreeNode<K>*>(node->right.get()));
    return node->size;
}

// The tree of keys given in order, in one pass (the nodes are new, so still ours to set).
template <typename K>
RoomTree<K> roomTreeBuild(std::vector<std::pair<K, RoomListItem>> sorted)
{
    std::vector<std::shared_ptr<RoomTreeNode<K>>> spine;
    for (auto& [key, room] : sorted) {
        auto node = std::make_shared<RoomTreeNode<K>>();
        node->priority = roomTreePriority(key);
        node->key = std::move(key);
        node->room = std::move(room);
        std::shared_ptr<RoomTreeNode<K>> last;
        while (!spine.empty() && spine.back()->priority < node->priority) {
            last = std::move(spine.back());
            spine.pop_back();
        }
        node->left = std::move(last);
        if (!spine.empty())
            spine.back()->right = node;
        spine.push_back(std::move(node));
    }
    if (spine.empty())
        return nullptr;
    roomTreeSetSizes(spine.front().get());
    return spine.front();
}

// Whether two lists hold equal rooms, node by node: 1 they do, 0 they do not, -1 their labels or
// shapes differ, so only a walk in order can tell. Shared subtrees are equal without a look.
int roomTreeSameRooms(const RoomTree<quint64>& a, const RoomTree<quint64>& b)
{
    if (a == b)
        return 1;
    if (!a || !b || a->size != b->size || roomTreeSize(a->left) != roomTreeSize(b->left)
        || a->key != b->key)
        return -1;
    // Both nodes are at the same place of their lists.
    if (a->room != b->room && !(*a->room == *b->room))
        return 0;
    const int left = roomTreeSameRooms(a->left, b->left);
    if (left != 1)
        return left;
    return roomTreeSameRooms(a->right, b->right);
}

qsizetype roomTreeTally(const RoomTreeNode<quint64>* node, int slot, bool (*counts)(const ChatRoom&))
{
    if (!node)
        return 0;
    qsizetype& tally = node->tallies[size_t(slot)];
    if (tally < 0) {
        tally = (counts(*node->room) ? 1 : 0) + roomTreeTally(node->left.get(), slot, counts)
            + roomTreeTally(node->right.get(), slot, counts);
    }
    return tally;
}

// The rooms of a tree in order, one at a time, without flattening it.
class RoomTreeWalk
{
public:
    explicit RoomTreeWalk(const RoomTree<quint64>& tree) { descend(tree.get()); }
    const RoomListItem* next()
    {
        if (_path.empty())
            return nullptr;
        const RoomTreeNode<quint64>* node = _path.back();
        _path.pop_back();
        descend(node->right.get());
        return &node->room;
    }

private:
    void descend(const RoomTreeNode<quint64>* node)
    {
        for (; node; node = node->left.get())
            _path.push_back(node);
    }
    std::vector<const RoomTreeNode<quint64>*> _path;
};

const QList<RoomListItem>& chatRoomListNoItems()
{
    static const QList<RoomListItem> none;
    return none;
}

} // namespace

struct ChatRoomList::Data
{
    RoomTree<quint64> order; // label to room
    RoomTree<RoomIdKey> ids; // (id, label) to room
    mutable std::optional<QList<Item>> items;
    mutable std::optional<QList<ChatRoom>> flat;

    static std::shared_ptr<Data> labelled(const QList<Item>& rooms)
    {
        auto data = std::make_shared<Data>();
        std::vector<std::pair<quint64, Item>> byLabel;
        std::vector<std::pair<RoomIdKey, Item>> byId;
        byLabel.reserve(size_t(rooms.size()));
        byId.reserve(size_t(rooms.size()));
        quint64 label = kRoomLabelStart;
        for (const Item& room : rooms) {
            byLabel.emplace_back(label, room);
            byId.emplace_back(RoomIdKey{room->id, label}, room);
            label += kRoomLabelGap;
        }
        std::sort(byId.begin(), byId.end(),
                  [](const auto& a, const auto& b) { return roomTreeLess(a.first, b.first); });
        data->order = roomTreeBuild(std::move(byLabel));
        data->ids = roomTreeBuild(std::move(byId));
        return data;
    }

    // The same rooms, evenly labelled. Labels keep their order, so the id tree keeps its own
    // and is only walked, not sorted again.
    void relabel()
    {
        QHash<quint64, quint64> relabelled;
        relabelled.reserve(roomTreeSize(order));
        std::vector<std::pair<quint64, Item>> byLabel;
        byLabel.reserve(size_t(roomTreeSize(order)));
        quint64 label = kRoomLabelStart;
        roomTreeEach(order, [&](const RoomTreeNode<quint64>& node) {
            relabelled.insert(node.key, label);
            byLabel.emplace_back(label, node.room);
            label += kRoomLabelGap;
        });
        std::vector<std::pair<RoomIdKey, Item>> byId;
        byId.reserve(byLabel.size());
        roomTreeEach(ids, [&](const RoomTreeNode<RoomIdKey>& node) {
            byId.emplace_back(RoomIdKey{node.key.id, relabelled.value(node.key.label)}, node.room);
        });
        order = roomTreeBuild(std::move(byLabel));
        ids = roomTreeBuild(std::move(byId));
    }

    // No gap left before `i`: the rooms around it are labelled again, evenly over the labels
    // their neighbours leave, in a stretch that doubles until it is sparse enough (the whole
    // list when nothing narrower is). A crowded place costs a few rooms, not the list.
    void relabelAround(qsizetype i)
    {
        const qsizetype count = roomTreeSize(order);
        for (qsizetype half = 16;; half *= 2) {
            const qsizetype from = std::max<qsizetype>(0, i - half);
            const qsizetype to = std::min(count, i + half);
            if (from == 0 && to == count) {
                relabel();
                return;
            }
            const quint64 low = from > 0 ? roomTreeAt(order, from - 1)->key : 0;
            const quint64 high = to < count ? roomTreeAt(order, to)->key : std::numeric_limits<quint64>::max();
            const quint64 step = (high - low) / (quint64(to - from) + 2);
            if (step < kRoomLabelStep)
                continue;
            std::vector<std::pair<quint64, Item>> stretch;
            stretch.reserve(size_t(to - from));
            for (qsizetype k = from; k < to; ++k) {
                const RoomTreeNode<quint64>* node = roomTreeAt(order, k);
                stretch.emplace_back(node->key, node->room);
            }
            // All out first, then all back: a new label may pass an old one not yet moved.
            for (const auto& [label, room] : stretch) {
                ids = roomTreeErase(ids, RoomIdKey{room->id, label});
                order = roomTreeErase(order, label);
            }
            quint64 label = low;
            for (const auto& entry : stretch) {
                label += step;
                ids = roomTreeInsert(ids, RoomIdKey{entry.second->id, label}, entry.second);
                order = roomTreeInsert(order, label, entry.second);
            }
            return;
        }
    }

    QList<Item> walk() const
    {
        QList<Item> all;
        all.reserve(roomTreeSize(order));
        roomTreeEach(order, [&all](const RoomTreeNode<quint64>& node) { all.append(node.room); });
        return all;
    }

    // A label between the rooms now at `i - 1` and `i`, if one is left.
    std::optional<quint64> labelBefore(qsizetype i) const
    {
        const qsizetype count = roomTreeSize(order);
        if (count == 0)
            return kRoomLabelStart;
        const RoomTreeNode<quint64>* after = i < count ? roomTreeAt(order, i) : nullptr;
        const RoomTreeNode<quint64>* before = i > 0 ? roomTreeAt(order, i - 1) : nullptr;
        if (!before) {
            if (after->key < 2)
                return std::nullopt;
            return after->key - std::min(after->key / 2, kRoomLabelGap);
        }
        if (!after) {
            const quint64 left = std::numeric_limits<quint64>::max() - before->key;
            if (left < 2)
                return std::nullopt;
            return before->key + std::min(left / 2, kRoomLabelGap);
        }
        const quint64 gap = after->key - before->key;
        if (gap < 2)
            return std::nullopt;
        return after->key - std::min(gap / 2, kRoomLabelStep);
    }

    void insert(qsizetype i, Item room)
    {
        std::optional<quint64> label = labelBefore(i);
        if (!label) {
            relabelAround(i);
            label = labelBefore(i);
            Q_ASSERT(label);
        }
        ids = roomTreeInsert(ids, RoomIdKey{room->id, *label}, room);
        order = roomTreeInsert(order, *label, room);
    }

    void removeAt(qsizetype i)
    {
        const RoomTreeNode<quint64>* node = roomTreeAt(order, i);
        const quint64 label = node->key;
        const RoomIdKey key{node->room->id, label};
        ids = roomTreeErase(ids, key);
        order = roomTreeErase(order, label);
    }

    void replace(qsizetype i, Item room)
    {
        const RoomTreeNode<quint64>* node = roomTreeAt(order, i);
        const quint64 label = node->key;
        if (node->room->id == room->id) {
            ids = roomTreeReplace(ids, RoomIdKey{room->id, label}, room);
        } else {
            ids = roomTreeErase(ids, RoomIdKey{node->room->id, label});
            ids = roomTreeInsert(ids, RoomIdKey{room->id, label}, room);
        }
        order = roomTreeReplace(order, label, room);
    }
};

ChatRoomList::ChatRoomList(const QList<ChatRoom>& rooms)
{
    if (rooms.isEmpty())
        return;
    QList<Item> items;
    items.reserve(rooms.size());
    for (const ChatRoom& room : rooms)
        items.append(std::make_shared<const ChatRoom>(room));
    _d = Data::labelled(items);
    _d->items = std::move(items);
    _d->flat = rooms;
}

ChatRoomList::ChatRoomList(std::initializer_list<ChatRoom> rooms) : ChatRoomList(QList<ChatRoom>(rooms)) {}

ChatRoomList ChatRoomList::fromItems(QList<Item> items)
{
    ChatRoomList list;
    if (items.isEmpty())
        return list;
    list._d = Data::labelled(items);
    list._d->items = std::move(items);
    return list;
}

qsizetype ChatRoomList::size() const
{
    return _d ? roomTreeSize(_d->order) : 0;
}

const QList<ChatRoomList::Item>& ChatRoomList::items() const
{
    if (!_d)
        return chatRoomListNoItems();
    if (!_d->items)
        _d->items = _d->walk();
    return *_d->items;
}

const ChatRoomList::Item& ChatRoomList::itemAt(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < size());
    if (_d->items)
        return (*_d->items)[i];
    return roomTreeAt(_d->order, i)->room;
}

qsizetype ChatRoomList::indexOf(const QString& id, qsizetype from) const
{
    if (!_d || from >= size())
        return -1;
    const quint64 fromLabel = from <= 0 ? 0 : roomTreeAt(_d->order, from)->key;
    const RoomTreeNode<RoomIdKey>* found = roomTreeLowerBound(_d->ids, RoomIdKey{id, fromLabel});
    if (!found || found->key.id != id)
        return -1;
    return roomTreeRank(_d->order, found->key.label);
}

const ChatRoom* ChatRoomList::find(const QString& id) const
{
    if (!_d)
        return nullptr;
    const RoomTreeNode<RoomIdKey>* found = roomTreeLowerBound(_d->ids, RoomIdKey{id, 0});
    return found && found->key.id == id ? found->room.get() : nullptr;
}

qsizetype ChatRoomList::countOf(const QString& id) const
{
    if (!_d)
        return 0;
    return roomTreeRank(_d->ids, RoomIdKey{id, std::numeric_limits<quint64>::max()})
        - roomTreeRank(_d->ids, RoomIdKey{id, 0});
}

qsizetype ChatRoomList::tally(int slot, bool (*counts)(const ChatRoom&)) const
{
    Q_ASSERT(slot >= 0 && slot < kTallySlots);
    return _d ? roomTreeTally(_d->order.get(), slot, counts) : 0;
}

const QList<ChatRoom>& ChatRoomList::toList() const
{
    static const QList<ChatRoom> none;
    if (!_d)
        return none;
    if (!_d->flat) {
        QList<ChatRoom> flat;
        flat.reserve(size());
        roomTreeEach(_d->order, [&flat](const RoomTreeNode<quint64>& node) { flat.append(*node.room); });
        _d->flat = std::move(flat);
    }
    return *_d->flat;
}

ChatRoomList::Data& ChatRoomList::edit()
{
    if (!_d)
        _d = std::make_shared<Data>();
    else if (_d.use_count() > 1)
        _d = std::make_shared<Data>(Data{_d->order, _d->ids, std::nullopt, std::nullopt});
    _d->items.reset();
    _d->flat.reset();
    return *_d;
}

void ChatRoomList::append(const ChatRoom& room)
{
    append(std::make_shared<const ChatRoom>(room));
}

void ChatRoomList::append(Item room)
{
    insert(size(), std::move(room));
}

void ChatRoomList::prepend(const ChatRoom& room)
{
    prepend(std::make_shared<const ChatRoom>(room));
}

void ChatRoomList::prepend(Item room)
{
    insert(0, std::move(room));
}

void ChatRoomList::replace(qsizetype i, const ChatRoom& room)
{
    replace(i, std::make_shared<const ChatRoom>(room));
}

void ChatRoomList::replace(qsizetype i, Item room)
{
    Q_ASSERT(i >= 0 && i < size());
    edit().replace(i, std::move(room));
}

void ChatRoomList::insert(qsizetype i, Item room)
{
    Q_ASSERT(i >= 0 && i <= size());
    edit().insert(i, std::move(room));
}

void ChatRoomList::removeAt(qsizetype i)
{
    Q_ASSERT(i >= 0 && i < size());
    Data& data = edit();
    data.removeAt(i);
    if (!data.order)
        _d.reset();
}

bool ChatRoomList::sameRooms(const ChatRoomList& other) const
{
    if (_d == other._d)
        return true;
    if (size() != other.size())
        return false;
    if (!_d || !other._d)
        return true; // both empty
    const int byNode = roomTreeSameRooms(_d->order, other._d->order);
    if (byNode >= 0)
        return byNode == 1;
    // Laid out differently (a room moved): in order, up to the first that differs.
    RoomTreeWalk mine(_d->order);
    RoomTreeWalk theirs(other._d->order);
    while (const Item* a = mine.next()) {
        const Item* b = theirs.next();
        if (*a != *b && !(**a == **b))
            return false;
    }
    return true;
}

QHash<QString, ChatRoom> roomsOnParentLinks(const ChatRoomList& rooms, const QList<std::optional<QString>>& ids)
{
    QHash<QString, ChatRoom> found;
    QStringList next;
    for (const std::optional<QString>& id : ids)
        if (id)
            next.append(*id);
    QSet<QString> seen;
    while (!next.isEmpty()) {
        const QString id = next.takeLast();
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        qsizetype last = -1;
        for (qsizetype at = rooms.indexOf(id); at >= 0; at = rooms.indexOf(id, at + 1))
            last = at;
        if (last < 0)
            continue;
        const ChatRoom& room = rooms.at(last);
        found.insert(id, room);
        if (room.rootRoomId)
            next.append(*room.rootRoomId);
        if (room.parentRoomId)
            next.append(*room.parentRoomId);
    }
    return found;
}

} // namespace tolvik
