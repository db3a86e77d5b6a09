/*
 * Tests VFSPathEnumerator and its iterator VFSPathEnumeratorItterator. The enumerator walks
 * forward only: a move-next callable fills a VFSPath, and a destroy callable runs on release.
 * FakeListing supplies both callables over a list of names, counts how often each is called, and
 * can throw at a chosen index. That lets the tests observe how begin, MoveNext, IsDone and current
 * interact, that copies share one listing and its finished state, and that destroy runs once after
 * the last holder goes. The iterator tests pin down how increments and comparisons behave against
 * a default-constructed end iterator.
 */
#include <mivra/framework/filesystem/VFSPathEnumerator.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orvane::Framework::Filesystem {
namespace {

/// A listing over a fixed list of names that counts its calls. With `failAt` set, asking for
/// the entry at that index throws instead.
struct FakeListing {
    std::vector<std::string> names;
    // SIZE_MAX means the listing never fails, since `next` can't reach it for any real list of
    // names.
    size_t failAt = SIZE_MAX;
    // Index of the next name to hand out; it advances only on success, so after a throw it stays
    // at `failAt`.
    size_t next = 0;
    // Counts every call into the move-next callable, including calls that return false or throw.
    int moveNextCalls = 0;
    int destroyCalls = 0;

    // The listing is created through make_shared because the callables capture this shared
    // pointer, which keeps the listing alive while any copy of them exists.
    static std::shared_ptr<FakeListing> Of(std::vector<std::string> names) {
        auto listing = std::make_shared<FakeListing>();
        listing->names = std::move(names);
        return listing;
    }

    // The owning pointer is passed in explicitly so the lambdas capture a shared_ptr rather than
    // `this`, while the test keeps its own pointer to read the counters afterwards.
    VFSPathEnumerator Enumerator(const std::shared_ptr<FakeListing>& self) {
        return VFSPathEnumerator(
            [self](VFSPath& out) {
                ++self->moveNextCalls;
                // The failure check comes before the end check and before `next` advances, so a
                // failing index throws again on every retry.
                if (self->next == self->failAt) throw std::runtime_error("listing failed");
                if (self->next >= self->names.size()) return false;
                // Each name becomes /dir/<name>, which is the form the expected strings below use.
                out = VFSPath("/dir") / self->names[self->next++];
                return true;
            },
            [self] { ++self->destroyCalls; });
    }
};

// Range-for drives begin(), operator!=, operator* and operator++ in turn, collecting each entry's
// rendered text.
std::vector<std::string> Walk(VFSPathEnumerator& enumerator) {
    std::vector<std::string> seen;
    for (VFSPath& entry : enumerator) seen.push_back(entry.ToString());
    return seen;
}

// A default enumerator has no callables and is done from the start; its `current` is the default
// VFSPath, the root.
TEST(VFSPathEnumeratorTest, DefaultEnumeratorIsAnEmptyListing) {
    VFSPathEnumerator enumerator;
    EXPECT_TRUE(enumerator.IsDone());
    EXPECT_FALSE(enumerator.MoveNext());
    // Written with != because that is the operator range-for uses.
    EXPECT_FALSE(enumerator.begin() != enumerator.end());
    EXPECT_TRUE(Walk(enumerator).empty());
    EXPECT_EQ(enumerator.current, VFSPath());
}

TEST(VFSPathEnumeratorTest, EmptyListingEndsAtBegin) {
    auto listing = FakeListing::Of({});
    VFSPathEnumerator enumerator = listing->Enumerator(listing);
    // Nothing has been asked yet, so the enumerator isn't done even though the list is empty;
    // begin() makes the first move-next call, which returns false and sets the finished flag.
    EXPECT_FALSE(enumerator.IsDone());
    VFSPathEnumeratorItterator first = enumerator.begin();
    EXPECT_TRUE(enumerator.IsDone());
    // A false move-next leaves `current` alone, so the iterator still yields the default path.
    EXPECT_EQ(*first, VFSPath());
    EXPECT_TRUE(first == enumerator.end());
    EXPECT_TRUE(Walk(enumerator).empty());
}

TEST(VFSPathEnumeratorTest, WalksInOrderAndStaysDone) {
    auto listing = FakeListing::Of({"a", "b", "c"});
    VFSPathEnumerator enumerator = listing->Enumerator(listing);
    EXPECT_EQ(Walk(enumerator), (std::vector<std::string>{"/dir/a", "/dir/b", "/dir/c"}));
    EXPECT_TRUE(enumerator.IsDone());

    // Asking again after the end asks the listing again, and `current` keeps the last entry.
    int callsBefore = listing->moveNextCalls;
    EXPECT_FALSE(enumerator.MoveNext());
    EXPECT_FALSE(enumerator.MoveNext());
    EXPECT_EQ(listing->moveNextCalls, callsBefore + 2);
    EXPECT_TRUE(enumerator.IsDone());
    EXPECT_EQ(enumerator.current, VFSPath("/dir/c"));
}

// begin() doesn't rewind: each call advances the listing once, so the second begin yields the
// second entry.
TEST(VFSPathEnumeratorTest, SecondBeginContinuesTheWalk) {
    auto listing = FakeListing::Of({"a", "b", "c"});
    VFSPathEnumerator enumerator = listing->Enumerator(listing);
    EXPECT_EQ(*enumerator.begin(), VFSPath("/dir/a"));
    EXPECT_EQ(*enumerator.begin(), VFSPath("/dir/b"));
}

TEST(VFSPathEnumeratorTest, CopiesShareOneListing) {
    auto listing = FakeListing::Of({"a", "b", "c"});
    VFSPathEnumerator first = listing->Enumerator(listing);
    // The copy shares the listing, not a position: first receives a, then second receives b.
    VFSPathEnumerator second = first;
    ASSERT_TRUE(first.MoveNext());
    ASSERT_TRUE(second.MoveNext());
    EXPECT_EQ(first.current, VFSPath("/dir/a"));
    EXPECT_EQ(second.current, VFSPath("/dir/b"));
    // second.MoveNext() yields c, so && goes on to the next call, which returns false and makes
    // the whole expression false.
    EXPECT_FALSE(second.MoveNext() && second.MoveNext());
    // first never reached the end itself, so the finished state is shared between copies too.
    EXPECT_TRUE(first.IsDone());
}

TEST(VFSPathEnumeratorTest, DestroyRunsOnceAfterTheLastHolder) {
    struct Row {
        std::string name;
        bool pointerGoesFirst;
    };
    // Both destruction orders are run; in each, dropping the first holder must not call destroy
    // and dropping the second must call it once.
    for (const Row& row : std::vector<Row>{{"pointer deleted first", true}, {"enumerator destroyed first", false}}) {
        SCOPED_TRACE(row.name);
        auto listing = FakeListing::Of({"a", "b"});
        auto enumerator = std::make_unique<VFSPathEnumerator>(listing->Enumerator(listing));
        ASSERT_TRUE(enumerator->MoveNext());
        // MakePointer's result is adopted by a unique_ptr; it carries the current entry and shares
        // the listing with the enumerator.
        std::unique_ptr<VFSPathEnumerator> pointer(enumerator->MakePointer());
        EXPECT_EQ(pointer->current, VFSPath("/dir/a"));

        if (row.pointerGoesFirst) pointer.reset();
        else enumerator.reset();
        EXPECT_EQ(listing->destroyCalls, 0);
        if (row.pointerGoesFirst) enumerator.reset();
        else pointer.reset();
        EXPECT_EQ(listing->destroyCalls, 1);
    }
}

TEST(VFSPathEnumeratorTest, ListingErrorPassesThroughAndStillReleases) {
    auto listing = FakeListing::Of({"a", "b", "c"});
    // The listing throws when asked for index 1, right after delivering a.
    listing->failAt = 1;
    std::vector<std::string> seen;
    try {
        VFSPathEnumerator enumerator = listing->Enumerator(listing);
        // A second holder is alive too; unwinding destroys both, and destroy must still run only
        // once.
        VFSPathEnumerator copy = enumerator;
        for (VFSPath& entry : enumerator) seen.push_back(entry.ToString());
        ADD_FAILURE() << "the listing's error did not pass through";
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(seen, std::vector<std::string>{"/dir/a"});
    EXPECT_EQ(listing->destroyCalls, 1);

    // The finished flag stays clear after an error.
    auto again = FakeListing::Of({"a"});
    // failAt 0 makes the very first call throw.
    again->failAt = 0;
    VFSPathEnumerator enumerator = again->Enumerator(again);
    EXPECT_THROW(enumerator.MoveNext(), std::runtime_error);
    EXPECT_FALSE(enumerator.IsDone());
}

TEST(VFSPathEnumeratorTest, EmptyCallablesCountAsAnExhaustedListing) {
    {
        // nullptr converts to empty callables; the expectations treat a missing move-next like one
        // that returns false.
        VFSPathEnumerator enumerator(nullptr, nullptr);
        EXPECT_FALSE(enumerator.IsDone());
        EXPECT_FALSE(enumerator.MoveNext());
        EXPECT_TRUE(enumerator.IsDone());
    } // and its destruction does not call the missing destroy callable
}

TEST(VFSPathEnumeratorTest, IteratorComparisons) {
    auto listing = FakeListing::Of({"a"});
    VFSPathEnumerator enumerator = listing->Enumerator(listing);
    VFSPathEnumerator other = enumerator;
    VFSPathEnumeratorItterator end = enumerator.end();
    // An iterator built from an enumerator pointer is the bound side, while the default one is the
    // end position.
    VFSPathEnumeratorItterator it(&enumerator);
    VFSPathEnumeratorItterator elsewhere(&other);

    struct Row {
        std::string name;
        bool actual;
        bool expected;
    };
    const std::vector<Row> whileRunning = {
        {"end == end", end == VFSPathEnumeratorItterator(), true},
        {"end != end", end != VFSPathEnumeratorItterator(), false},
        {"it == itself", it == VFSPathEnumeratorItterator(&enumerator), true},
        {"it != end while running", it != end, true},
        {"it == end while running", it == end, false},
        {"end != it looks at the bound side", end != it, true},
        {"end == it", end == it, false},
        {"different enumerators differ", it != elsewhere, true},
    };
    for (const Row& row : whileRunning) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, row.expected);
    }

    // Two increments over a one-entry listing reach the end.
    ++it;
    ++it;
    ASSERT_TRUE(enumerator.IsDone());
    EXPECT_TRUE(it == end);
    EXPECT_FALSE(it != end);
    // With end on the left the results don't follow the bound iterator's state: end != it stays
    // true and end == it stays false, unlike the comparisons with it on the left.
    EXPECT_TRUE(end != it);
    EXPECT_FALSE(end == it);
}

TEST(VFSPathEnumeratorTest, IncrementsAdvanceTheSameIterator) {
    auto listing = FakeListing::Of({"a", "b", "c"});
    VFSPathEnumerator enumerator = listing->Enumerator(listing);
    VFSPathEnumeratorItterator it = enumerator.begin();
    EXPECT_EQ(it->ToString(), "/dir/a");
    // Pre-increment and post-increment both return a reference to the same iterator, not a copy of
    // an old position.
    EXPECT_EQ(&++it, &it);
    EXPECT_EQ(it->ToString(), "/dir/b");
    EXPECT_EQ(&it++, &it);
    EXPECT_EQ((*it).ToString(), "/dir/c");
    // begin plus two increments make three calls, so neither operator* nor operator-> asks the
    // listing.
    EXPECT_EQ(listing->moveNextCalls, 3);
}

// A default iterator dereferences to its own default path, while operator-> gives null, and
// incrementing it changes nothing.
TEST(VFSPathEnumeratorTest, EndPositionHandsOutItsOwnRoot) {
    VFSPathEnumeratorItterator end;
    EXPECT_EQ(*end, VFSPath());
    EXPECT_EQ(end.operator->(), nullptr);
    ++end; // advancing nothing is harmless
    EXPECT_EQ(*end, VFSPath());
}

} // namespace
} // namespace Orvane::Framework::Filesystem
