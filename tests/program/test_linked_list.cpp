// CLinkedList: lookups and their counter trace, removals with the links they
// leave, positions out of range, emptying and reuse, walking, and the members
// nothing in the program calls yet.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "linked_list.h"
#include "test_helpers.h"

namespace {

using trelin_test::PrintTo;

// A plain record matched by key only, so that equal items can still be told
// apart by their tag.
struct Item {
    int32 key;
    int32 tag;
};

// Both parameters are non-const references, so a const or temporary Item cannot be compared with
// it. It has to sit in Item's namespace for template code to find it through argument-dependent
// lookup.
bool operator==(Item& stored, Item& wanted) {
    return stored.key == wanted.key;
}

// Opens the list's fields to the tests.
class List : public CLinkedList<Item> {
public:
    using CLinkedList<Item>::headNode;
    using CLinkedList<Item>::tailNode;
    using CLinkedList<Item>::count;
    using CLinkedList<Item>::error;
};

// Appends one item per key, tagged with its insertion number.
void Fill(List& list, const std::vector<int32>& keys) {
    int32 tag = 0;
    for (int32 key : keys) {
        // The item is a local that dies at the end of each pass, so the tests rely on the list
        // having copied it. Keys {X, Y, X} get tags 0, 1 and 2, which tells the two X items apart.
        Item item{key, tag++};
        list.InsertItem(&item);
    }
}

// The tags from head to tail, after checking every invariant of the links:
// the walk forwards and the walk backwards agree, both end nodes point
// outwards to null, and both walks visit exactly `count` nodes.
std::vector<int32> CheckedTags(List& list) {
    std::vector<int32> forwards;
    const List::node* last = nullptr;
    // The size bound lets the walk take at most one node more than `count`. With a count of 3, a
    // looped or overlong chain stops at 4 nodes and fails the size check instead of running
    // forever.
    for (const List::node* n = list.headNode; n != nullptr && forwards.size() <= size_t(list.count);
         n = n->next) {
        // `last` is still null at the first node, so this same check proves that the head's `prev`
        // is null.
        EXPECT_EQ(n->prev, last);
        forwards.push_back(n->data.tag);
        last = n;
    }
    // The walk leaves `last` at the final node it reached, or at null for an empty list, so one
    // comparison covers both.
    EXPECT_EQ(list.tailNode, last);
    EXPECT_EQ(forwards.size(), size_t(list.count));
    // The end pointers must be null exactly when the count is zero; a removal that empties the
    // list but leaves one end set fails here.
    EXPECT_EQ(list.headNode == nullptr, list.count == 0);
    EXPECT_EQ(list.tailNode == nullptr, list.count == 0);
    std::vector<int32> backwards;
    // Bounded like the forward walk. Each tag goes in at the front, so the result is already in
    // head-to-tail order and compares directly with `forwards`.
    for (const List::node* n = list.tailNode; n != nullptr && backwards.size() <= size_t(list.count);
         n = n->prev)
        backwards.insert(backwards.begin(), n->data.tag);
    EXPECT_EQ(backwards, forwards);
    return forwards;
}

// GetItemIndex: the position found and the exact lines printed.
struct IndexCase {
    // Used as the test's name suffix, so it must be unique within the suite and made of characters
    // GoogleTest accepts in names.
    const char* label;
    std::vector<int32> keys;
    // When set, the lookup is handed a null pointer and `wanted` plays no part; the expected
    // result is -1 with nothing printed.
    bool nullItem;
    int32 wanted;
    int32 index;
    // One line for each node passed over without a match, counting from 1. A match at index 2
    // prints 1 and 2, an absent key in a list of three prints 1 to 3, and a match at the head
    // prints nothing.
    const char* trace;
};

class GetItemIndex : public testing::TestWithParam<IndexCase> {};

TEST_P(GetItemIndex, FindsTheFirstEqualItemAndCountsThePassedNodes) {
    const IndexCase& c = GetParam();
    List list;
    Fill(list, c.keys);
    // Fill never hands out tag -1, so a match can come from the key alone.
    Item wanted{c.wanted, -1};
    // Capturing starts after the list is filled, so the trace holds the lookup's output alone.
    // GoogleTest allows one stdout capture at a time, so it must be collected before another
    // begins.
    testing::internal::CaptureStdout();
    const int32 index = list.GetItemIndex(c.nullItem ? nullptr : &wanted);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.trace);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(list.NumItems(), int32(c.keys.size()));
}

constexpr int32 X = 10, Y = 20, Z = 30, W = 40;

// In "equalPair" the keys Y, Z, X, X make the lookup pass two nodes, print 1 and 2, and stop at
// index 2, the first of the equal items.
INSTANTIATE_TEST_SUITE_P(Cases, GetItemIndex,
                         testing::Values(IndexCase{"empty", {}, false, X, -1, ""},
                                         IndexCase{"emptyNull", {}, true, X, -1, ""},
                                         IndexCase{"head", {X, Y, Z}, false, X, 0, ""},
                                         IndexCase{"middle", {X, Y, Z}, false, Y, 1, "1\n"},
                                         IndexCase{"tail", {X, Y, Z}, false, Z, 2, "1\n2\n"},
                                         IndexCase{"absent", {X, Y, Z}, false, W, -1, "1\n2\n3\n"},
                                         IndexCase{"nullInFullList", {X, Y, Z}, true, X, -1, ""},
                                         IndexCase{"equalAtHeadAndTail", {X, Y, X}, false, X, 0, ""},
                                         IndexCase{"equalPair", {Y, Z, X, X}, false, X, 2, "1\n2\n"}),
                         [](const testing::TestParamInfo<IndexCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(LinkedList, EmptyListFindsAndRemovesNothing) {
    List list;
    Item x{X, 0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(list.NumItems(), 0);
    EXPECT_EQ(list.AccessItemAt(0), nullptr);
    EXPECT_FALSE(list.RemoveLastItem());
    EXPECT_FALSE(list.RemoveItemAt(0));
    EXPECT_FALSE(list.RemoveItem(&x));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(CheckedTags(list).empty());
    // Failed pointer lookups and removals leave the error flag down, whereas the by-value getters
    // raise it on a miss.
    EXPECT_FALSE(list.error);
}

TEST(LinkedList, InsertKeepsACopyNotTheCallersItem) {
    List list;
    Item item{X, 7};
    list.InsertItem(&item);
    // The same variable is reused and then altered again after the second insert; if the list kept
    // its address, both positions would show key Y and tag 99.
    item = Item{Y, 8};
    list.InsertItem(&item);
    item.tag = 99;
    ASSERT_EQ(list.NumItems(), 2);
    EXPECT_EQ(list.AccessItemAt(0)->key, X);
    EXPECT_EQ(list.AccessItemAt(0)->tag, 7);
    EXPECT_EQ(list.AccessItemAt(1)->key, Y);
    EXPECT_EQ(list.AccessItemAt(1)->tag, 8);
    EXPECT_EQ(CheckedTags(list), (std::vector<int32>{7, 8}));
}

class OutOfRange : public testing::TestWithParam<int32> {};

// Positions -1, count and beyond: nothing found, nothing removed.
TEST_P(OutOfRange, PositionFindsAndRemovesNothing) {
    List list;
    Fill(list, {X, Y, Z});
    // The parameter list is fixed before any list exists, so the placeholder is swapped here for
    // the real count, 3, the first position past the tail.
    const int32 position = GetParam() == INT32_MAX - 1 ? list.NumItems() : GetParam();
    EXPECT_EQ(list.AccessItemAt(position), nullptr);
    EXPECT_FALSE(list.RemoveItemAt(position));
    EXPECT_EQ(CheckedTags(list), (std::vector<int32>{0, 1, 2}));
}

// INT32_MAX - 1 stands for the list's own count.
INSTANTIATE_TEST_SUITE_P(Positions, OutOfRange, testing::Values(-1, INT32_MAX - 1, 4, INT32_MAX, INT32_MIN));

// Removals by position and by equality, with the links they leave.
struct RemoveCase {
    const char* label;
    std::vector<int32> keys;
    bool byItem;  // RemoveItem(key) rather than RemoveItemAt(position)
    int32 which;  // the position, or the key
    bool removed;
    std::vector<int32> tagsLeft;
};

class Remove : public testing::TestWithParam<RemoveCase> {};

TEST_P(Remove, UnlinksExactlyOneNode) {
    const RemoveCase& c = GetParam();
    List list;
    Fill(list, c.keys);
    // Built for each case but used only when `byItem` is set; in the position cases its key is
    // just the position number and is ignored.
    Item wanted{c.which, -1};
    testing::internal::CaptureStdout();
    const bool removed = c.byItem ? list.RemoveItem(&wanted) : list.RemoveItemAt(c.which);
    // Removing by item also has to search, yet it must print none of the counter lines that
    // GetItemIndex prints.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(CheckedTags(list), c.tagsLeft);
    EXPECT_EQ(list.NumItems(), int32(c.tagsLeft.size()));
}

// In "firstOfEqualItems" the keys Y, X, Z, X carry tags 0 to 3. Removing X takes tag 1 and leaves
// 0, 2, 3, so the later equal item stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, Remove,
    testing::Values(RemoveCase{"onlyNode", {X}, false, 0, true, {}},
                    RemoveCase{"head", {X, Y, Z}, false, 0, true, {1, 2}},
                    RemoveCase{"middle", {X, Y, Z}, false, 1, true, {0, 2}},
                    RemoveCase{"tail", {X, Y, Z}, false, 2, true, {0, 1}},
                    RemoveCase{"itemOnly", {X}, true, X, true, {}},
                    RemoveCase{"itemAtHead", {X, Y, Z}, true, X, true, {1, 2}},
                    RemoveCase{"itemAtTail", {X, Y, Z}, true, Z, true, {0, 1}},
                    RemoveCase{"itemAbsent", {X, Y, Z}, true, W, false, {0, 1, 2}},
                    RemoveCase{"firstOfEqualItems", {Y, X, Z, X}, true, X, true, {0, 2, 3}}),
    [](const testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.label); });

class RemoveLast : public testing::TestWithParam<int32> {};

TEST_P(RemoveLast, TakesTheNewestAndKeepsTheOrderOfTheRest) {
    const int32 n = GetParam();
    List list;
    // All keys are equal, so the tags alone show which node went. A length of 3 must leave 0 and
    // 1, and a length of 1 must leave an empty list.
    Fill(list, std::vector<int32>(size_t(n), X));
    EXPECT_TRUE(list.RemoveLastItem());
    std::vector<int32> expected;
    for (int32 tag = 0; tag < n - 1; tag++)
        expected.push_back(tag);
    EXPECT_EQ(CheckedTags(list), expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RemoveLast, testing::Values(1, 2, 3, 10));

TEST(LinkedList, RemoveLastItemUntilEmpty) {
    List list;
    Fill(list, {X, Y});
    EXPECT_TRUE(list.RemoveLastItem());
    EXPECT_TRUE(list.RemoveLastItem());
    // The third call meets a list emptied by removals rather than a fresh one, and must fail in
    // the same way.
    EXPECT_FALSE(list.RemoveLastItem());
    EXPECT_TRUE(CheckedTags(list).empty());
}

TEST(LinkedList, AnItemChangedThroughAccessItemAtIsSeenChanged) {
    List list;
    Fill(list, {X, Y, Z});
    // The pointer refers to the item stored in the list, not to a copy, so writes through it
    // change what later lookups compare.
    Item* middle = list.AccessItemAt(1);
    ASSERT_NE(middle, nullptr);
    middle->key = W;
    middle->tag = 42;
    Item w{W, -1}, y{Y, -1};
    testing::internal::CaptureStdout();
    EXPECT_EQ(list.GetItemIndex(&w), 1);
    EXPECT_EQ(list.GetItemIndex(&y), -1);
    // Both lookups share one capture. Finding W at index 1 prints 1; the search for the replaced
    // key Y then passes all three nodes and prints 1, 2, 3.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1\n1\n2\n3\n");
    EXPECT_EQ(list.AccessItemAt(1), middle);
    EXPECT_EQ(list.AccessItemAt(1)->tag, 42);
}

TEST(LinkedList, RemoveAllItemsLeavesAListAsGoodAsNew) {
    List list;
    Fill(list, {X, Y, Z});
    // Raised by hand so that the check below proves RemoveAllItems lowers it.
    list.error = true;
    list.RemoveAllItems();
    EXPECT_EQ(list.NumItems(), 0);
    EXPECT_FALSE(list.error);
    EXPECT_TRUE(CheckedTags(list).empty());
    EXPECT_EQ(list.AccessItemAt(0), nullptr);

    Fill(list, {Z, X});
    EXPECT_EQ(CheckedTags(list), (std::vector<int32>{0, 1}));
    Item x{X, -1};
    testing::internal::CaptureStdout();
    EXPECT_EQ(list.GetItemIndex(&x), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1\n");
    list.RemoveAllItems();
    // The second call runs on a list that is already empty and must leave it valid.
    list.RemoveAllItems();
    EXPECT_TRUE(CheckedTags(list).empty());
}

// What a walk saw: the tags in call order and the untyped pointer passed on.
struct Seen {
    std::vector<int32> tags;
    std::vector<void*> data;
};
// Record finds its log here because its `data` argument is itself under test. It is dereferenced
// without a check, so it must be set before a walk over a non-empty list.
Seen* seen = nullptr;

void Record(Item* item, void* data) {
    seen->tags.push_back(item->tag);
    seen->data.push_back(data);
    item->key += 1;  // the walker may change the item it is handed
}

class Walk : public testing::TestWithParam<int32> {};

TEST_P(Walk, VisitsEveryItemOnceInInsertionOrder) {
    const int32 n = GetParam();
    List list;
    Fill(list, std::vector<int32>(size_t(n), X));
    Seen forwards;
    seen = &forwards;
    // Its address is what counts: each call must receive this exact pointer, and the value is not
    // read.
    int marker = 0;
    list.WalkItemsForwards(Record, &marker);
    std::vector<int32> expected;
    for (int32 tag = 0; tag < n; tag++)
        expected.push_back(tag);
    EXPECT_EQ(forwards.tags, expected);
    EXPECT_EQ(forwards.data, std::vector<void*>(size_t(n), &marker));
    // One visit raises each key from 10 to 11. This has to be checked before the backward walk,
    // which raises the keys again.
    for (int32 position = 0; position < n; position++)
        EXPECT_EQ(list.AccessItemAt(position)->key, X + 1);

    Seen backwards;
    seen = &backwards;
    list.WalkItemsBackwards(Record, nullptr);
    EXPECT_EQ(backwards.tags, std::vector<int32>(expected.rbegin(), expected.rend()));
    EXPECT_EQ(backwards.data, std::vector<void*>(size_t(n), nullptr));
    // The logs are locals of this test, so the global would dangle once it returns.
    seen = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Lengths, Walk, testing::Values(0, 1, 3));

TEST(LinkedList, NodeCopiesTheItemAndTakesItsNeighbours) {
    Item item{Z, 5};
    // These nodes live on the stack and belong to no list, so nothing may try to delete them.
    List::node before(&item, nullptr, nullptr);
    List::node after(&item, nullptr, nullptr);
    List::node n(&item, &before, &after);
    item.tag = 6;
    EXPECT_EQ(n.data.key, Z);
    EXPECT_EQ(n.data.tag, 5);
    EXPECT_EQ(n.prev, &before);
    EXPECT_EQ(n.next, &after);
}

// The members nothing in the program calls: inserting and moving by
// position, detaching and attaching nodes, each case from the list 0 1 2 3.
struct ReorderCase {
    const char* label;
    // A plain function pointer, so the lambdas in the cases cannot capture anything. A failed
    // ASSERT inside one returns from the lambda alone, and the link check in the test body still
    // runs.
    void (*act)(List&);
    std::vector<int32> tagsAfter;
};

class Reorder : public testing::TestWithParam<ReorderCase> {};

TEST_P(Reorder, KeepsTheLinksWhole) {
    List list;
    Fill(list, {X, Y, Z, W});
    GetParam().act(list);
    EXPECT_EQ(CheckedTags(list), GetParam().tagsAfter);
}

Item Tagged(int32 tag) {
    // Tag 9 gives key 109, which equals none of the keys 10 to 40 already in the list.
    return Item{100 + tag, tag};
}

// A move's target is the position the item ends up at, counted with the item already taken out.
// Moving 0 to 2 turns 0 1 2 3 into 1 2 3 and then 1 2 0 3; moving 3 to 1 gives 0 3 1 2.
INSTANTIATE_TEST_SUITE_P(
    UnusedMembers, Reorder,
    testing::Values(
        ReorderCase{
            "insertAtHead", [](List& l) { EXPECT_TRUE(l.InsertItemAt(Tagged(9), 0)); }, {9, 0, 1, 2, 3}},
        ReorderCase{
            "insertInside", [](List& l) { EXPECT_TRUE(l.InsertItemAt(Tagged(9), 2)); }, {0, 1, 9, 2, 3}},
        ReorderCase{
            "insertAtCount", [](List& l) { EXPECT_TRUE(l.InsertItemAt(Tagged(9), 4)); }, {0, 1, 2, 3, 9}},
        ReorderCase{"insertPastCount",
                    [](List& l) {
                        // The list holds four items, so inserting at 4 appends, while 5 is the
                        // first position refused.
                        EXPECT_FALSE(l.InsertItemAt(Tagged(9), 5));
                        EXPECT_FALSE(l.InsertItemAt(Tagged(9), -1));
                    },
                    {0, 1, 2, 3}},
        ReorderCase{"insertByValue", [](List& l) { l.InsertItem(Tagged(9)); }, {0, 1, 2, 3, 9}},
        ReorderCase{"moveForwards", [](List& l) { l.MoveToIndex(0, 2); }, {1, 2, 0, 3}},
        ReorderCase{"moveBackwards", [](List& l) { l.MoveToIndex(3, 1); }, {0, 3, 1, 2}},
        ReorderCase{"moveOutOfRange",
                    [](List& l) {
                        // A move does not change the count, so 4 is already out of range as a
                        // target here, although InsertItemAt accepts it.
                        l.MoveToIndex(0, 4);
                        l.MoveToIndex(4, 0);
                        l.MoveToIndex(-1, 0);
                    },
                    {0, 1, 2, 3}},
        ReorderCase{"moveItemToFront",
                    [](List& l) {
                        l.MoveToFront(Item{Z, -1});
                    },
                    {2, 0, 1, 3}},
        ReorderCase{"moveItemToBack",
                    [](List& l) {
                        l.MoveToBack(Item{X, -1});
                    },
                    {1, 2, 3, 0}},
        ReorderCase{"moveAbsentItem",
                    [](List& l) {
                        // Key 1 matches none of the stored keys, so the move must do nothing.
                        l.MoveTo(Item{1, -1}, 0);
                    },
                    {0, 1, 2, 3}},
        ReorderCase{"indexToFrontAndBack",
                    [](List& l) {
                        // The order of the calls matters: the first gives 3 0 1 2, so index 1 then
                        // names tag 0, which goes to the back for 3 1 2 0.
                        l.MoveToFrontIndex(3);
                        l.MoveToBackIndex(1);
                    },
                    {3, 1, 2, 0}},
        ReorderCase{"removeFirst", [](List& l) { EXPECT_TRUE(l.RemoveFirstItem()); }, {1, 2, 3}},
        ReorderCase{"removeByValue",
                    [](List& l) {
                        EXPECT_TRUE(l.RemoveItem(Item{Y, -1}));
                    },
                    {0, 2, 3}},
        ReorderCase{"detachAndAttachAtTail",
                    [](List& l) {
                        List::node* n = l.DetachNodeAt(1);
                        ASSERT_NE(n, nullptr);
                        // A detached node comes out with both links cleared, so it keeps no
                        // pointer into the list it left.
                        EXPECT_EQ(n->prev, nullptr);
                        EXPECT_EQ(n->next, nullptr);
                        // Hands the same node back to the list, which appends it at the tail;
                        // until this call the test alone holds it.
                        l.AttachNode(n);
                    },
                    {0, 2, 3, 1}},
        ReorderCase{"detachItemAttachAtHead",
                    [](List& l) {
                        Item w{W, -1};
                        // W is in the list, so a real node passes from one call to the other. Tag
                        // 3 thereby moves from the tail to the head.
                        l.AttachNodeAt(l.DetachItem(&w), 0);
                    },
                    {3, 0, 1, 2}},
        ReorderCase{"detachAForeignNode",
                    [](List& l) {
                        Item item = Tagged(9);
                        // Its null links make it look like the sole node of a list, yet DetachNode
                        // must refuse it and leave the list's ends and count alone.
                        List::node stranger(&item, nullptr, nullptr);
                        EXPECT_EQ(l.DetachNode(&stranger), nullptr);
                        EXPECT_EQ(l.DetachNode(nullptr), nullptr);
                        EXPECT_EQ(l.DetachNodeAt(4), nullptr);
                    },
                    {0, 1, 2, 3}},
        ReorderCase{"detachOwnNode",
                    [](List& l) {
                        List::node* n = l.DetachNode(l.headNode->next->next);
                        ASSERT_NE(n, nullptr);
                        EXPECT_EQ(n->data.tag, 2);
                        // Once detached, the node is no longer reachable from the list, so the
                        // caller has to free it.
                        delete n;
                    },
                    {0, 1, 3}}),
    [](const testing::TestParamInfo<ReorderCase>& info) { return std::string(info.param.label); });

TEST(LinkedList, ByValueGettersFallBackOnTheSpareItemAndRaiseTheFlag) {
    List list;
    Fill(list, {X, Y});
    EXPECT_EQ(list.GetItemAt(1).tag, 1);
    // Each getter sets the flag afresh: a hit lowers it and a miss raises it. Hits and misses
    // alternate below so that a stale value would show.
    EXPECT_FALSE(list.Error());
    // Position 2 is one past the end. The item returned for it is kept as the reference for the
    // later misses.
    const Item spare = list.GetItemAt(2);
    EXPECT_TRUE(list.Error());
    Item y{Y, -1}, w{W, -1};
    EXPECT_EQ(list.GetItem(&y).tag, 1);
    EXPECT_FALSE(list.Error());
    EXPECT_EQ(list.GetItem(w).tag, spare.tag);
    EXPECT_TRUE(list.Error());
    EXPECT_EQ(list[0].tag, 0);
    EXPECT_FALSE(list.Error());
    EXPECT_EQ(list[-1].key, spare.key);
    EXPECT_TRUE(list.Error());
    // The pointer getters return the stored item's own address, or null when nothing matches, so
    // they need no fallback item.
    EXPECT_EQ(list.AccessItem(&y), list.AccessItemAt(1));
    EXPECT_EQ(list.AccessItem(w), nullptr);
}

TEST(LinkedList, CopiesHoldTheirOwnNodes) {
    List list;
    Fill(list, {X, Y, Z});
    CLinkedList<Item> copy(list);
    // Changed after the copy was made; the copy must still show tag 0.
    list.AccessItemAt(0)->tag = 50;
    ASSERT_EQ(copy.NumItems(), 3);
    EXPECT_EQ(copy.AccessItemAt(0)->tag, 0);
    EXPECT_EQ(copy.AccessItemAt(2)->tag, 2);

    CLinkedList<Item> assigned;
    Item w{W, 9};
    // Gives the target content of its own, so the count of 3 after the assignment proves that the
    // old item was replaced and not added to.
    assigned.InsertItem(&w);
    CLinkedList<Item> returned = (assigned = copy);
    EXPECT_EQ(assigned.NumItems(), 3);
    EXPECT_EQ(returned.NumItems(), 3);
    // Different addresses at the same position show that the two lists share no node there.
    EXPECT_NE(returned.AccessItemAt(1), assigned.AccessItemAt(1));
    // Self-assignment must keep the items; clearing the target before copying from it would lose
    // them all.
    assigned = assigned;
    EXPECT_EQ(assigned.AccessItemAt(1)->tag, 1);
}

}  // namespace
