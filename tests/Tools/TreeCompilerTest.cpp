// Tree compiler: the binary layout it writes (string pool, nodes, template bodies), the joining
// of several sources into one tree, and its diagnostics for rejected sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/treec/TreeCompiler.h"

namespace treecompilertest {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes compile(const std::string& xml) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(treec::compileTree("t.xml", xml, out, error)) << error;
    return out;
}

uint32_t u32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// String i of a compiled tree, read through its offset table.
std::string poolString(const Bytes& b, uint32_t i) {
    return std::string(reinterpret_cast<const char*>(b.data() + 8 + u32(b, 8 + 4 * i)));
}

Bytes slice(const Bytes& b, size_t from, size_t count) {
    return Bytes(b.begin() + static_cast<ptrdiff_t>(from), b.begin() + static_cast<ptrdiff_t>(from + count));
}

// The start of the product's editor tree: a root with 45 children, the first two of them
// templates, rebuilt from source byte for byte (the pool differs in size only).
TEST(TreeCompiler, RebuildsTheEditorTreeStart) {
    std::string xml =
        "<root>\n"
        "  <template name=\"ui:value-list-manual\">\n"
        "    <ui:value-list-manual add-empty-value=\"false\" is-add-manual-items=\"false\"\n"
        "                          max-capacity=\"0\" separator-char=\"\"/>\n"
        "  </template>\n"
        "  <template name=\"ui:ui-param\">\n"
        "    <ui:ui-param";
    for (int i = 0; i < 11; ++i) xml += " p" + std::to_string(i) + "=\"v\"";
    xml += "/>\n  </template>\n";
    for (int i = 0; i < 43; ++i) xml += "  <core:object name=\"c" + std::to_string(i) + "\"/>\n";
    xml += "</root>\n";

    const Bytes b = compile(xml);
    const uint32_t n = u32(b, 0);
    const uint32_t p = u32(b, 4);
    EXPECT_EQ(u32(b, 8), 4 * n);  // the empty string right after the offset table
    EXPECT_EQ(poolString(b, 0), "");
    const char* expected[] = {"template",     "ui:value-list-manual", "add-empty-value", "false",
                              "is-add-manual-items", "max-capacity", "0", "separator-char", "ui:ui-param"};
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(poolString(b, i + 1), expected[i]) << i;
    // Each text once: 12 + 43 x 1 further names (p0..p10 + "v", core:object, c0..c42).
    EXPECT_EQ(n, 1u + 9 + 11 + 1 + 1 + 43);

    const Bytes start = {
        0x00, 0x00, 0x00, 0x00,                          // root record header
        0x00, 0x00, 0x00, 0x2d, 0x00,                    // ordinary, no attributes, 45 children
        0x01, 0x00, 0x02, 0x00,                          // "template" "ui:value-list-manual"
        0x01, 0x02, 0x00, 0x19, 0x00, 0x00, 0x00,        // template, instance tag 2, 25 bytes
        0x02, 0x00, 0x00, 0x00,                          // body: tag 2, name 0
        0x00, 0x04, 0x00,                                // ordinary, 4 attributes
        0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x04, 0x00,  // pairs
        0x06, 0x00, 0x07, 0x00, 0x08, 0x00, 0x00, 0x00,  //
        0x00, 0x00,                                      // no children
        0x01, 0x00, 0x09, 0x00, 0x01, 0x09, 0x00, 0x35, 0x00, 0x00, 0x00,  // "ui:ui-param", 53
    };
    ASSERT_GE(b.size(), 8 + p + start.size());
    EXPECT_EQ(slice(b, 8 + p, start.size()), start);
}

TEST(TreeCompiler, EmptyRootIsTheSmallestTree) {
    const Bytes expected = {1, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(compile("<?xml version=\"1.0\"?>\n<!-- shared --><root/>"), expected);
}

// Root attributes are kept; "false"/"" values are written (the loader decides about them);
// entities are decoded and non-ASCII text stays UTF-8; nested templates live in their body.
TEST(TreeCompiler, AttributesChildrenAndNestedTemplates) {
    const Bytes b = compile(
        "<root mode=\"x &amp; y\">"
        "<core:object name=\"a\" hidden=\"false\" label=\"Gr\xC3\xBC\xC3\x9F" "e\"><core:object/></core:object>"
        "<template name=\"t\"><view><template name=\"u\"><view/></template></view></template>"
        "</root>");
    const uint32_t n = u32(b, 0);
    std::vector<std::string> s;
    for (uint32_t i = 0; i < n; ++i) s.push_back(poolString(b, i));
    const std::vector<std::string> expected = {"", "mode", "x & y", "core:object", "a", "hidden", "false",
                                               "label", "Gr\xC3\xBC\xC3\x9F" "e", "template", "t", "view", "u"};
    EXPECT_EQ(s, expected);

    const Bytes nodes = slice(b, 8 + u32(b, 4), b.size() - 8 - u32(b, 4));
    const Bytes want = {
        0, 0, 0, 0,                          // root record header
        0, 1, 0, 1, 0, 2, 0, 2, 0,           // root: mode = "x & y", 2 children
        3, 0, 4, 0,                          // core:object "a"
        0, 2, 0, 5, 0, 6, 0, 7, 0, 8, 0,     // hidden = false, label = ...
        1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,     // one child core:object, unnamed, empty
        9, 0, 10, 0,                         // template "t"
        1, 11, 0, 29, 0, 0, 0,               // instance tag view, 29 bytes
        11, 0, 0, 0, 0, 0, 0, 1, 0,          // body: view, no attributes, 1 child
        9, 0, 12, 0, 1, 11, 0, 9, 0, 0, 0,   // template "u", view, 9 bytes
        11, 0, 0, 0, 0, 0, 0, 0, 0,          // its body
    };
    EXPECT_EQ(nodes, want);
}

// Every rejected source names the file and the line of the fault.
TEST(TreeCompiler, RejectsMalformedSourcesWithFileAndLine) {
    struct Case {
        const char* xml;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"<root>\n<a>\n</b>\n</root>", 3, "mismatch"},
        {"<root>\n  <a x=\"1\" x=\"2\"/>\n</root>", 2, "attribute \"x\" given twice"},
        {"<root/>\n<second/>", 2, "second document element"},
        {"<!-- nothing -->\n", 2, "document element"},
        {"<root>\n\n  hello\n</root>", 1, "text content"},
        {"<root>\n<a><![CDATA[x]]></a></root>", 2, "text content"},
        {"<root name=\"r\"/>", 1, "root takes no \"name\""},
        {"<template name=\"r\"><a/></template>", 1, "root cannot be a template"},
        {"<root>\n<template name=\"t\"/>\n</root>", 2, "found none"},
        {"<root>\n<template name=\"t\">\n<a/>\n<b/>\n</template></root>", 4, "found a second"},
        {"<root>\n<template name=\"t\" x=\"1\"><a/></template></root>", 2, "only \"name\""},
        {"<root>\n<template name=\"t\">\n<a name=\"n\"/></template></root>", 3, "takes no \"name\""},
        {"<root>\n<template name=\"t\"><template/></template></root>", 2, "cannot be \"template\""},
        {"<root>\n<a v=\"\xC3\"/></root>", 2, "not valid UTF-8"},
        {"<root>\n<a v=\"\xED\xA0\x80\"/></root>", 2, "not valid UTF-8"},
        {"<root>\n<a v=\"1\"", 2, ""},
    };
    for (const Case& c : cases) {
        Bytes out;
        std::string error;
        EXPECT_FALSE(treec::compileTree("Content/Bad.xml", c.xml, out, error)) << c.xml;
        const std::string prefix = "Content/Bad.xml:" + std::to_string(c.line) + ": error: ";
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << c.xml << "\n -> " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.xml << "\n -> " << error;
    }
}

TEST(TreeCompiler, RejectsCountsBeyondTheFormat) {
    std::string many = "<root>";
    for (int i = 0; i < 65536; ++i) many += "<a/>";
    many += "</root>";
    Bytes out;
    std::string error;
    EXPECT_FALSE(treec::compileTree("big.xml", many, out, error));
    EXPECT_NE(error.find("more than 65535 children"), std::string::npos) << error;

    std::string texts = "<root>";
    for (int i = 0; i < 65535; ++i) texts += "<a name=\"n" + std::to_string(i) + "\"/>\n";
    texts += "</root>";
    EXPECT_FALSE(treec::compileTree("big.xml", texts, out, error));
    // "" and "a" come first, so the name of child 65534 (on line 65535) finds no index.
    EXPECT_EQ(error, "big.xml:65535: error: more than 65536 distinct texts");
}

// Joined sources compile to exactly the tree written as one file: same-named top-level objects
// of later files merge (recursively, attributes added), everything else is appended in order,
// siblings of one file and templates never merge.
TEST(TreeCompiler, JoinedSourcesGiveTheTreeWrittenAsOne) {
    const std::vector<treec::SourceFile> sources = {
        {"ui.xml",
         "<root a=\"1\"><template name=\"t\"><x k=\"1\"/></template>"
         "<ui:bridge name=\"ui\" p=\"1\"><core:object name=\"data\"><v name=\"one\"/></core:object>"
         "<k name=\"dup\"/><k name=\"dup\"/></ui:bridge></root>"},
        {"templates/b.xml",
         "<root b=\"2\"><template name=\"t\"><x k=\"2\"/></template>"
         "<ui:bridge name=\"ui\"><core:object name=\"data\" q=\"3\"><v name=\"two\"/></core:object>"
         "<core:object name=\"other\"/></ui:bridge></root>"},
        {"main-window.xml",
         "<root><ui:bridge name=\"ui\" p=\"1\"><w name=\"main-window\"/><w name=\"main-window\"/>"
         "</ui:bridge><ui:bridge name=\"ui2\"/></root>"},
    };
    const std::string whole =
        "<root a=\"1\" b=\"2\"><template name=\"t\"><x k=\"1\"/></template>"
        "<ui:bridge name=\"ui\" p=\"1\"><core:object name=\"data\" q=\"3\"><v name=\"one\"/>"
        "<v name=\"two\"/></core:object><k name=\"dup\"/><k name=\"dup\"/>"
        "<core:object name=\"other\"/><w name=\"main-window\"/><w name=\"main-window\"/></ui:bridge>"
        "<template name=\"t\"><x k=\"2\"/></template><ui:bridge name=\"ui2\"/></root>";
    Bytes joined;
    std::string error;
    ASSERT_TRUE(treec::compileTrees(sources, joined, error)) << error;
    EXPECT_EQ(joined, compile(whole));
}

// Faults of a joined tree name the file and line where they are: a fault of one file on its
// own, an attribute given two values, and an element that two earlier ones could take.
TEST(TreeCompiler, JoinFaultsNameTheLaterFileAndLine) {
    struct Case {
        const char* second;
        const char* expected;
    };
    const Case cases[] = {
        {"<root>\n<a x=\"1\" x=\"1\"/></root>", "b.xml:2: error: attribute \"x\" given twice"},
        {"<root>\n<ui name=\"ui\">\n<data name=\"d\" v=\"2\"/></ui></root>",
         "b.xml:3: error: attribute \"v\" is \"2\" here and \"1\" in an earlier file"},
        {"<root>\n<ui name=\"ui\">\n<k name=\"dup\"/></ui></root>",
         "b.xml:3: error: <k name=\"dup\"> could join two elements of earlier files"},
    };
    for (const Case& c : cases) {
        const std::vector<treec::SourceFile> sources = {
            {"a.xml", "<root><ui name=\"ui\"><data name=\"d\" v=\"1\"/><k name=\"dup\"/><k name=\"dup\"/></ui></root>"},
            {"b.xml", c.second},
        };
        Bytes out;
        std::string error;
        EXPECT_FALSE(treec::compileTrees(sources, out, error));
        EXPECT_EQ(error, c.expected);
    }
}

// An include stands for the children of the template it names, written in any file: they are
// copied where it stands, inside templates too, and its parent takes the inner element's
// attributes it does not give itself; the template stays in the tree.
TEST(TreeCompiler, IncludesAreReplacedByTheChildrenOfTheirTemplate) {
    const std::vector<treec::SourceFile> sources = {
        {"a.xml", "<root><template name=\"sh\"><o s=\"1\" t=\"2\"><p name=\"l\"/><p name=\"h\"/></o></template></root>"},
        {"b.xml",
         "<root><b name=\"x\" t=\"9\"><include template=\"sh\"/><q name=\"label\"/></b>"
         "<template name=\"w\"><v><b name=\"y\"><include template=\"sh\"/></b></v></template></root>"},
    };
    const std::string whole =
        "<root><template name=\"sh\"><o s=\"1\" t=\"2\"><p name=\"l\"/><p name=\"h\"/></o></template>"
        "<b name=\"x\" t=\"9\" s=\"1\"><p name=\"l\"/><p name=\"h\"/><q name=\"label\"/></b>"
        "<template name=\"w\"><v><b name=\"y\" s=\"1\" t=\"2\"><p name=\"l\"/><p name=\"h\"/></b></v></template></root>";
    Bytes joined;
    std::string error;
    ASSERT_TRUE(treec::compileTrees(sources, joined, error)) << error;
    EXPECT_EQ(joined, compile(whole));

    for (const auto& [second, expected] :
         {std::pair<const char*, const char*>{"<root>\n<b name=\"x\"><include template=\"none\"/></b></root>",
                                              "b.xml:2: error: <include template=\"none\"> names no template"},
          {"<root>\n<include template=\"n\"/><template name=\"n\"><o><include template=\"sh\"/></o></template></root>",
           "b.xml:2: error: <include template=\"n\"> names a template that includes another"}}) {
        Bytes out;
        EXPECT_FALSE(treec::compileTrees({sources[0], {"b.xml", second}}, out, error));
        EXPECT_EQ(error, expected);
    }
}

}  // namespace
}  // namespace treecompilertest
