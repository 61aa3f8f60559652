// The product's factory table against the full list of type tags: which tags still lack a creator.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "Plugin/FactoryTable.h"

namespace qel {
namespace factorytabletest {
namespace {

TEST(FactoryTable, EveryRowIsAKnownTagAndTheMissingOnesAreListed) {
    std::set<std::string> all;
    for (const char* tag : kFactoryTags) {
        ASSERT_NE(tag, nullptr);
        EXPECT_TRUE(all.insert(tag).second) << "listed twice: " << tag;
    }
    ASSERT_EQ(all.size(), static_cast<size_t>(kFactoryTagCount));

    std::set<std::string> registered;
    const CCreatorEntry* row = kFactoryTable;
    for (; row->creator != nullptr; ++row) {
        ASSERT_NE(row->tag, nullptr);
        ASSERT_NE(row->builder, nullptr) << row->tag;
        EXPECT_TRUE(all.count(row->tag)) << "not a product tag: " << row->tag;
        EXPECT_TRUE(registered.insert(row->tag).second) << "two rows for " << row->tag;
    }
    EXPECT_EQ(row->tag, nullptr) << "the end row is null throughout";
    EXPECT_EQ(row->builder, nullptr);

    // Not a failure: every later class adds its row. The list tells what is still to come.
    std::string missing;
    size_t missingCount = 0;
    for (const char* tag : kFactoryTags) {
        if (registered.count(tag)) continue;
        ++missingCount;
        missing += std::string("  ") + tag + "\n";
    }
    std::printf("Factory rows: %zu registered, %zu without a creator yet:\n%s", registered.size(),
                missingCount, missing.c_str());
    EXPECT_EQ(registered.size() + missingCount, static_cast<size_t>(kFactoryTagCount));
}

}  // namespace
}  // namespace factorytabletest
}  // namespace qel
