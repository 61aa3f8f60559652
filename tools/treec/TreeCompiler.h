// Tree compiler: turns an object tree written as XML into the binary object-tree format that
// the framework's tree loader reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace treec {

// Source form:
//   - one document element, the root: its tag is not stored and it takes no "name"; its other
//     attributes are the root's attributes;
//   - every other element is a child: element name = type tag, attribute "name" = object name,
//     every other attribute an attribute pair, in file order;
//   - <template name="N"><tag a="1">...</tag></template> is a run-time template named N whose
//     instances are created with type tag "tag" and get the attributes and children of the
//     inner element (which takes no "name").
//
// Output (all integers little-endian, indices unsigned 16-bit):
//   +0       i32  N, string count
//   +4       i32  P, pool size in bytes
//   +8       4N   offsets of the strings from +8
//   +8+4N         the strings, UTF-8, each ended by a zero byte; string 0 is "", every
//                 distinct text is stored once, in order of first use
//   +8+P     u16 0, u16 0 (root record header), then the root node
//   node:    u8 0, u16 A, A x (u16 name, u16 value), u16 C, C x (u16 tag, u16 name, node)
//            or u8 1, u16 instance tag, u32 L, L bytes: u16 tag, u16 0, ordinary node
//
// Returns true and fills out on success; otherwise false, with error set to
// "<sourceName>:<line>: error: <reason>". Malformed XML, text content, a second document
// element, duplicate attributes, invalid UTF-8, a misshapen template and counts beyond the
// format's limits are rejected.
bool compileTree(const std::string& sourceName, const std::string& xml, std::vector<uint8_t>& out,
                 std::string& error);

// One source of a joined tree: its name for diagnostics and its text.
struct SourceFile {
    std::string name;
    std::string xml;
};

// Joins several sources into one tree and compiles it. Each source is first checked alone, as
// compileTree does. The first source's root is the tree's root; every later source is merged
// into it: its root's attributes are added to the tree root's, and each of its root's child
// elements either merges into the child of the tree root that an earlier source gave the same
// tag and "name" (recursively, the same way) or is appended after the children there. Within
// one source nothing merges (siblings may share a name), and templates never merge (a later
// template of the same name is appended and replaces the earlier one at load). An attribute
// given two different values, or an element that could merge into two earlier ones, is an
// error "<sourceName>:<line>: error: <reason>" at the later source's element.
// Before the join, each <include template="N"/> of a source is replaced by copies of the
// children of the inner element of the template named N (in any source; the last of that name),
// and the include's parent gets the attributes of that inner element that it does not have, so
// that what is written alike in many places (a button's shadows) is written once; the
// template itself stays a run-time template. An include that names no template, or a template
// that holds an include itself, is an error at the include.
bool compileTrees(const std::vector<SourceFile>& sources, std::vector<uint8_t>& out,
                  std::string& error);

// File helpers of the build tools. readFile reads a whole file; writeFile writes bytes to a
// temporary file next to path and renames it into place, so a failed run leaves no partial
// output. Both return false on failure with errno set by the failing call.
bool readFile(const std::string& path, std::string& text);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace treec
