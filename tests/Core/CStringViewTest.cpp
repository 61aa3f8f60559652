// Tests of CStringView: clamping like mid, search like findChar, and the in-place comparison
// that must order exactly as CString::compare on the copied text, in every mix of widths.
#include "Sources/Core/CStringView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CStringOps.h"

namespace qel {
namespace cstringviewtest {
namespace {

// Builds strings from exact character units and checks that a view onto part of a string reads,
// searches, compares and parses as the string functions do on a copied part. Unit lists are the
// common form: makeUnits turns one into a string of the chosen width, and the unitsOf overloads
// turn text, a view or a string back into one, so results of different widths compare as plain
// numbers.
CString makeUnits(const std::vector<uint16_t>& units, bool wide) {
    CString s;
    if (wide) s.widen();
    s.setLength(static_cast<int32_t>(units.size()), false);
    for (size_t i = 0; i < units.size(); ++i) {
        if (wide) {
            s.wideData()[i] = units[i];
        } else {
            // The cast keeps the low eight bits, so narrow callers must pass units up to 255;
            // 0x416 would end up as 0x16.
            s.narrowData()[i] = static_cast<char>(units[i]);
        }
    }
    return s;
}

std::vector<uint16_t> unitsOf(const std::string& text) {
    std::vector<uint16_t> out;
    // The unsigned loop variable prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (unsigned char c : text) out.push_back(c);
    return out;
}

std::vector<uint16_t> unitsOf(const CStringView& view) {
    std::vector<uint16_t> out;
    for (int32_t i = 0; i < view.length(); ++i) out.push_back(view.charAt(i));
    return out;
}

std::vector<uint16_t> unitsOf(const CString& s) {
    std::vector<uint16_t> out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(s.charAt(i));
    return out;
}

TEST(CStringViewTest, SubClampsAsMidDoes) {
    const CString text("0123456789");
    const int32_t ranges[][2] = {{0, -1}, {3, 4}, {-2, 3}, {8, 5}, {10, 1}, {12, 2}, {4, 0}, {4, -3}};
    for (const auto& r : ranges) {
        const CStringView view(text, r[0], r[1]);
        EXPECT_EQ(unitsOf(view), unitsOf(mid(text, r[0], r[1]))) << r[0] << "," << r[1];
        EXPECT_EQ(unitsOf(CStringView(text).sub(r[0], r[1])), unitsOf(view));
    }
}

TEST(CStringViewTest, FindMatchesFindChar) {
    // The low byte of 0x123 is 0x23, which is '#'. A search that cut units to eight bits would
    // stop at index 2, where the search from 2 must go on to 3.
    const CString wide = makeUnits({'a', '#', 0x123, '#', 'b'}, true);
    const CStringView view(wide);
    EXPECT_EQ(view.find('#'), 1);
    EXPECT_EQ(view.find('#', 2), 3);
    EXPECT_EQ(view.find('#', 4), -1);
    EXPECT_EQ(view.find('a', -5), 0);
    EXPECT_EQ(view.find('#', 9), -1);
    // Positions count from the view's own start: the '#' at index 3 of the string is at 1 once two
    // characters are skipped.
    EXPECT_EQ(view.sub(2).find('#'), 1);
}

// Every pair of texts, in all four width combinations, cut from a longer text with characters
// on both sides: the view must compare like CString::compare against its mid() copy.
TEST(CStringViewTest, CompareAgreesWithCopiedString) {
    const std::vector<std::vector<uint16_t>> texts = {
        {},
        unitsOf("a"),
        unitsOf("ab"),
        unitsOf("abc"),
        unitsOf("abd"),
        unitsOf("b"),
        unitsOf("a-name-much-longer-than-the-thirty-five-inline-characters"),
        unitsOf("a-name-much-longer-than-the-thirty-five-inline-characterz"),
        unitsOf("a-name-much-longer-than-the-thirty-five-inline-characters-and-more"),
        {'a', 0xE9},  // above 127: unsigned
        {'a', 0x7F},
        {'a', 0xFF},
        {'a', 0x416},  // wide only
        {'a', 0x41, 0x416},
        {'a', 0, 'b'},  // an embedded 0 ends the text for both sides
    };
    for (const auto& key : texts) {
        for (const auto& probe : texts) {
            for (int widths = 0; widths < 4; ++widths) {
                const bool keyWide = (widths & 1) != 0;
                const bool probeWide = (widths & 2) != 0;
                auto fits = [](const std::vector<uint16_t>& u) {
                    for (uint16_t c : u)
                        if (c > 255) return false;
                    return true;
                };
                // A text with a unit above 255 has no narrow form, so {'a', 0x416} runs only in
                // the combinations that make its side wide.
                if ((!keyWide && !fits(key)) || (!probeWide && !fits(probe))) continue;
                const CString a = makeUnits(key, keyWide);
                // The three characters in front put the probe at offset 3, and ".z" behind it
                // exposes a comparison that reads past the view's length.
                std::vector<uint16_t> padded = unitsOf("xy.");
                padded.insert(padded.end(), probe.begin(), probe.end());
                padded.push_back('.');
                padded.push_back('z');
                const CString holder = makeUnits(padded, probeWide);
                const int32_t length = static_cast<int32_t>(probe.size());
                const CStringView view(holder, 3, length);
                const int expected = CString::compare(a, mid(holder, 3, length));
                EXPECT_EQ(CStringView::compare(a, view), expected)
                    << "key " << key.size() << " units, probe " << probe.size() << " units, widths "
                    << widths;
                EXPECT_EQ(CKeyOrder<CString>::compare(a, view), expected);
            }
        }
    }
}

TEST(CStringViewTest, NumberTextReadInPlace) {
    const CString text("knob#0x1F.rest");
    // Offset 5 skips "knob#" and the length ends before the dot: 0x1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(toInt(CStringView(text, 5, 4), -1), 31);
    bool ok = true;
    EXPECT_EQ(toInt(CStringView(text, 5, 5), -1, &ok), -1);  // "0x1F." is not an integer
    EXPECT_FALSE(ok);
    EXPECT_EQ(toInt(CStringView(text, 5, 0), 7), 7);  // empty fails as toInt does
}

}  // namespace
}  // namespace cstringviewtest
}  // namespace qel
