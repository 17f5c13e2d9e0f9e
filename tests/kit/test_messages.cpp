// BMessage fields and entry_ref leaf names.
#include <gtest/gtest.h>

#include "kit/message.h"
#include "src/message_ring.h"

namespace {

// Every field has its own name, so the seven adds must give a count of seven. The outputs declared
// further down start at values that differ from those stored, for example 0 against -7 and false
// against true, so a Find that returned B_OK without writing would still fail.
TEST(Message, EachTypeComesBackAsAdded) {
    BMessage m('test');
    entry_ref ref("/apps/Editor");
    ASSERT_EQ(m.AddInt32("i32", -7), B_OK);
    // 1 << 40 needs more than 32 bits, so a value cut down to an int32 on the way would show. The
    // cast has to come before the shift, because shifting a plain int that far is undefined.
    ASSERT_EQ(m.AddInt64("i64", int64(1) << 40), B_OK);
    ASSERT_EQ(m.AddFloat("f", 2.5f), B_OK);
    ASSERT_EQ(m.AddBool("b", true), B_OK);
    ASSERT_EQ(m.AddPoint("p", BPoint(3, 4)), B_OK);
    ASSERT_EQ(m.AddString("s", "text"), B_OK);
    ASSERT_EQ(m.AddRef("r", &ref), B_OK);
    EXPECT_EQ(m.CountFields(), 7);

    int32 i32 = 0;
    int64 i64 = 0;
    float f = 0;
    bool b = false;
    BPoint p;
    std::string s;
    entry_ref r;
    EXPECT_EQ(m.FindInt32("i32", &i32), B_OK);
    EXPECT_EQ(m.FindInt64("i64", &i64), B_OK);
    EXPECT_EQ(m.FindFloat("f", &f), B_OK);
    EXPECT_EQ(m.FindBool("b", &b), B_OK);
    EXPECT_EQ(m.FindPoint("p", &p), B_OK);
    EXPECT_EQ(m.FindString("s", &s), B_OK);
    EXPECT_EQ(m.FindRef("r", &r), B_OK);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(i64, int64(1) << 40);
    // 2.5 is exact in binary, so comparing floats with plain equality holds here.
    EXPECT_EQ(f, 2.5f);
    EXPECT_TRUE(b);
    EXPECT_EQ(p, BPoint(3, 4));
    EXPECT_EQ(s, "text");
    EXPECT_EQ(r.Path(), "/apps/Editor");
    EXPECT_STREQ(r.name, "Editor");
}

struct FindCase {
    const char* name;
    status_t expected;
};

class MessageFindInt32 : public ::testing::TestWithParam<FindCase> {};

// The message holds one int32, one string and one ref, so a name can hit the right type, hit a
// wrong type or miss.
TEST_P(MessageFindInt32, ReportsAbsenceAndWrongTypeAndLeavesOutputAlone) {
    BMessage m;
    m.AddInt32("team", 42);
    m.AddString("title", "x");
    entry_ref ref("/a/b");
    m.AddRef("ref", &ref);
    // -99 is stored nowhere in the message, so an output that was written on failure cannot go
    // unnoticed.
    int32 value = -99;
    status_t result = m.FindInt32(GetParam().name, &value);
    EXPECT_EQ(result, GetParam().expected);
    EXPECT_EQ(value, result == B_OK ? 42 : -99);
}

// "Team" differs from "team" only in case and must miss, so names are matched case-sensitively. A
// null name given to a find counts as absent, whereas an add refuses it with B_BAD_VALUE.
INSTANTIATE_TEST_SUITE_P(Cases, MessageFindInt32,
                         ::testing::Values(FindCase{"team", B_OK}, FindCase{"Team", B_NAME_NOT_FOUND},
                                           FindCase{"", B_NAME_NOT_FOUND}, FindCase{"title", B_BAD_TYPE},
                                           FindCase{"ref", B_BAD_TYPE}, FindCase{nullptr, B_NAME_NOT_FOUND}));

// The field's name suggests a ref but it holds an int32: the stored type decides. One ref goes
// through both failing calls, so the single check at the end covers both.
TEST(Message, FindRefOnAnIntFieldLeavesTheRefAlone) {
    BMessage m;
    m.AddInt32("be:ref", 3);
    entry_ref ref("/keep/me");
    EXPECT_EQ(m.FindRef("be:ref", &ref), B_BAD_TYPE);
    EXPECT_EQ(m.FindRef("absent", &ref), B_NAME_NOT_FOUND);
    EXPECT_STREQ(ref.name, "me");
}

TEST(Message, NullArgumentsAreRefused) {
    BMessage m;
    EXPECT_EQ(m.AddInt32(nullptr, 1), B_BAD_VALUE);
    EXPECT_EQ(m.AddString("s", nullptr), B_BAD_VALUE);
    EXPECT_EQ(m.AddRef("r", nullptr), B_BAD_VALUE);
    // A refused add must not leave an empty or half-made field behind.
    EXPECT_EQ(m.CountFields(), 0);
}

TEST(Message, CopiesAreIndependent) {
    BMessage a('abcd');
    a.AddString("s", "one");
    // The copy takes over the code and the fields present now; what is added to b afterwards must
    // not appear in a.
    BMessage b = a;
    b.AddInt32("n", 1);
    EXPECT_EQ(b.what, uint32('abcd'));
    EXPECT_FALSE(a.HasField("n"));
    EXPECT_TRUE(b.HasField("s"));
}

struct LeafCase {
    const char* path;
    const char* leaf;
};

class EntryRefLeaf : public ::testing::TestWithParam<LeafCase> {};

TEST_P(EntryRefLeaf, NameIsTheLeafOfThePath) {
    entry_ref ref(GetParam().path);
    EXPECT_STREQ(ref.name, GetParam().leaf);
    entry_ref copy(ref);
    // Made empty first, so that the next line runs the assignment operator and not the copy
    // constructor.
    entry_ref assigned;
    assigned = ref;
    EXPECT_STREQ(copy.name, GetParam().leaf);
    EXPECT_STREQ(assigned.name, GetParam().leaf);
    // A copy keeps its path when the reference it came from is given another.
    ref = entry_ref("/elsewhere/Other");
    EXPECT_STREQ(copy.name, GetParam().leaf);
    EXPECT_STREQ(assigned.name, GetParam().leaf);
    EXPECT_STREQ(ref.name, "Other");
}

// The leaf is what follows the last slash: all of "plain", which has none, and nothing for
// "/dir/", which ends in one.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryRefLeaf,
    ::testing::Values(LeafCase{"/boot/apps/Editor", "Editor"}, LeafCase{"plain", "plain"}, LeafCase{"", ""},
                      LeafCase{"/dir/", ""},
                      LeafCase{"/usr/bin/a very long name with spaces", "a very long name with spaces"}));

TEST(EntryRef, NullPathIsEmpty) {
    entry_ref ref(nullptr);
    EXPECT_STREQ(ref.name, "");
    EXPECT_EQ(ref.Path(), "");
}

TEST(EntryRef, CopyOutlivesItsSource) {
    // The leaf has 32 characters, too long for the inline buffer of the usual std::string
    // implementations, so a copy that merely pointed into its source's storage would be reading
    // freed memory after the delete.
    auto* source = new entry_ref("/opt/tool/bin/tool-with-a-name-longer-than-sso");
    entry_ref copy = *source;
    delete source;
    EXPECT_STREQ(copy.name, "tool-with-a-name-longer-than-sso");
}

}  // namespace

// ---- the loop queue's ring

// Pushes `n` messages numbered from `first`, then checks that they come out
// in the order they went in.
void PushAndDrainInOrder(platform::MessageRing& ring, int first, int n) {
    // The ring must be empty on entry, or the size check below counts older messages too. It is
    // empty again on return, so calls can follow one another.
    for (int i = 0; i < n; ++i)
        ring.push_back(BMessage(static_cast<uint32>(first + i)));
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_EQ(ring.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(ring.pop_front().what, static_cast<uint32>(first + i)) << "message " << i << " of " << n;
    ASSERT_TRUE(ring.empty());
}

TEST(MessageRing, KeepsItsStorageForASteadyStreamAndLetsABurstGo) {
    platform::MessageRing ring;
    PushAndDrainInOrder(ring, 0, 3);
    const size_t steady = ring.slots();
    // One at a time, a thousand times, wrapping round: the storage stays.
    for (int i = 0; i < 1000; ++i)
        PushAndDrainInOrder(ring, i, 1);
    EXPECT_EQ(ring.slots(), steady);
    // A burst grows it; once drained it keeps only the kept slots.
    PushAndDrainInOrder(ring, 5000, 1000);
    EXPECT_EQ(ring.slots(), platform::MessageRing::kKeptSlots);
    // Exactly as many messages as there are kept slots must fit without the storage growing or
    // shrinking.
    PushAndDrainInOrder(ring, 7000, static_cast<int>(platform::MessageRing::kKeptSlots));
    EXPECT_EQ(ring.slots(), platform::MessageRing::kKeptSlots);
    // Not while messages are still queued: half a burst out, the rest stays.
    for (int i = 0; i < 200; ++i)
        ring.push_back(BMessage(static_cast<uint32>(i)));
    for (int i = 0; i < 100; ++i)
        ring.pop_front();
    // 100 of the 200 messages are still queued, so fewer than 100 slots could not hold them. The
    // next one out must be number 100, which shows that none was lost or moved.
    EXPECT_GE(ring.slots(), 100u);
    EXPECT_EQ(ring.pop_front().what, 100u);
}
