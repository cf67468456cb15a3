// The best-first scan that the picker's quiet batch and the quiescence stages share: the
// greatest entry up to the terminator, compared as signed 32-bit values, the first of equals.
// Its callers have seen an entry at the start already, so every list here has one.
#include <gtest/gtest.h>
#include <vector>
#include "search/picker.h"

namespace {

TEST(BestFirst, GreatestEntryIsSignedAndTheFirstOfEquals) {
    struct Case {
        std::vector<ScoredMove> list;
        long expected; // index of the entry found
        const char* why;
    };
    const Case cases[] = {
        {{5, 0}, 0, "a single entry"},
        {{3, 9, 4, 0}, 1, "the greatest inside the list"},
        {{3, 4, 9, 0}, 2, "the greatest last"},
        {{-(1 << 20), 7, 0}, 1, "a negative entry counts as less"},
        {{-5, -3, 0}, 1, "among negative entries the one nearest zero"},
        {{6, 9, 9, 0}, 1, "the first of equal maxima"},
        {{4, 0, 99, 0}, 0, "nothing past the terminator"},
    };
    for (const Case& c : cases) {
        std::vector<ScoredMove> list = c.list;
        EXPECT_EQ(greatest_entry(list.data()) - list.data(), c.expected) << c.why;
    }
}

} // namespace
