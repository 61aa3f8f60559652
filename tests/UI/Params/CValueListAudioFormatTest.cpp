// Number formats from the interface description: exactly one floating-point conversion,
// bounded, and "." as the decimal point whatever the process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "Sources/UI/Params/CValueListAudio.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel {
namespace cvaluelistaudioformattest {
namespace {

using viewtest::str;

// The text starts empty, so for a refused format the caller sees whatever formatNumber left in it,
// expected to be "". Pass ok to tell a refusal from a text that is really empty.
std::string formatted(const char* format, double value, bool* ok = nullptr) {
    CString out;
    const bool done = CValueListAudio::formatNumber(CString(format), value, out);
    if (ok != nullptr) *ok = done;
    return str(out);
}

// The C library's own snprintf supplies the expected text. That works as long as the process is
// still in the "C" locale, in which a C++ program starts.
TEST(ValueListFormat, AcceptedFormatsMatchPrintfInTheCLocale) {
    const char* formats[] = {"%1.0f", "%.1f dB", "%f", "%8.3f|", "%-8.2f|", "%+.2f", "% .2f", "%08.2f",
                             "%e",    "%.3E",    "%g", "%.3G",   "%lf",     "x %% %.0f %%", "%.17f", "%99.2f"};
    const double values[] = {0.0, 2.5, -3.25, 1234.5678, 1e-7, -0.0, 60.0, 1e300};
    for (const char* format : formats) {
        for (double v : values) {
            // The longest text is 1e300 with "%.17f": 301 digits, the point and 17 decimals, 319
            // characters, well within the buffer.
            char expected[512];
            std::snprintf(expected, sizeof expected, format, v);
            bool ok = false;
            EXPECT_EQ(formatted(format, v, &ok), expected) << format << " " << v;
            EXPECT_TRUE(ok) << format;
        }
    }
}

TEST(ValueListFormat, OtherFormatsGiveTheEmptyText) {
    // Refused are texts with no conversion or with two, "*" in place of a number, the modifiers L
    // and h, the flag "#", other conversion letters and unfinished conversions. Together with the
    // accepted "%99.2f" and "%.17f", the entries "%100f" and "%.18f" fix the limits at width 99
    // and precision 17.
    const char* formats[] = {"",     "dB",   "%%",   "%d",    "%s",     "%n",  "%f %f", "%*f",  "%.*f", "%Lf",
                             "%hf",  "%",    "%1.",  "%100f", "%.18f",  "%#f", "%a",    "%x",   "%.2",  "%f%"};
    for (const char* format : formats) {
        // Starts as true, so the false expected below must come from the call.
        bool ok = true;
        EXPECT_EQ(formatted(format, 1.5, &ok), "") << format;
        EXPECT_FALSE(ok) << format;
    }
    // Values that printf spells out.
    EXPECT_EQ(formatted("%.1f", std::numeric_limits<double>::infinity()), "inf");
    // The width counts here too: "-INF" has four characters and gets one space in front. The
    // capital F gives capital letters.
    EXPECT_EQ(formatted("%5.1F", -std::numeric_limits<double>::infinity()), " -INF");
    EXPECT_EQ(formatted("%.1f", std::nan("")), "nan");
}

TEST(ValueListFormat, DecimalPointIsAPointInEveryLocale) {
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string restore = saved != nullptr ? saved : "C";
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"};
    const char* found = nullptr;
    for (const char* name : locales) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            found = name;
            break;
        }
    }
    // Skipping here needs no restore, as a setlocale call that fails leaves the locale unchanged.
    if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    char local[32];
    std::snprintf(local, sizeof local, "%.1f", 2.5);
    EXPECT_STREQ(local, "2,5");  // the process locale really writes a comma
    EXPECT_EQ(formatted("%.1f", 2.5), "2.5");
    EXPECT_EQ(formatted("%g", 0.125), "0.125");
    // The locale belongs to the whole process, so tests that run later would otherwise write
    // commas.
    std::setlocale(LC_NUMERIC, restore.c_str());
}

TEST(ValueListFormat, ChannelLetters) {
    EXPECT_EQ(str(CValueListAudio::channelLetter(0)), "A");
    EXPECT_EQ(str(CValueListAudio::channelLetter(25)), "Z");
    // The code is that of "A" plus the index: 65 + 31 = 96.
    EXPECT_EQ(CValueListAudio::channelLetter(31).charAt(0), 96);  // codes continue past "Z"
    // 65 + 300 = 365 no longer fits into one byte, so the text has to be a wide one.
    const CString wide = CValueListAudio::channelLetter(300);
    EXPECT_TRUE(wide.isWide());
    EXPECT_EQ(wide.charAt(0), 365);
}

}  // namespace
}  // namespace cvaluelistaudioformattest
}  // namespace qel
