/*
 * Tests VFSPath, which is stored as a `relative` flag plus a vector of parts. The tests cover
 * parsing text into parts and rendering it back, parent lookup, file name and extension handling,
 * joining with /, gluing with +, equality, and collapsing `.` and `..`. They also convert between
 * absolute and relative forms, against a given base or against the process's current directory.
 * Most tests are row tables run under SCOPED_TRACE so a failing row names itself. The fixture at
 * the end changes the real current directory and restores it through a guard.
 */
#include <mivra/framework/filesystem/VFSPath.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/filesystem/CurrentDirectoryGuard.hpp"
#include "support/TempDir.hpp"

namespace Orvane::Framework::Filesystem {
namespace {

using Parts = std::vector<std::string>;

// Builds the path straight from parts, bypassing the text parser, so a row can state the exact
// stored form; the list constructor yields an absolute path.
VFSPath Absolute(Parts parts) { return VFSPath(std::move(parts)); }

VFSPath Relative(Parts parts) {
    // The list constructor always gives an absolute path, so the flag is set afterwards.
    VFSPath path(std::move(parts));
    path.relative = true;
    return path;
}

// Compares the stored fields rather than the rendering, because different stored forms can render
// alike, e.g. Absolute({""}) and VFSPath() both render as "/".
void ExpectPath(const VFSPath& actual, bool relative, const Parts& parts) {
    EXPECT_EQ(actual.relative, relative);
    EXPECT_EQ(actual.parts, parts);
}

TEST(VFSPathTest, ParsesAndRendersText) {
    struct Row {
        std::string text;
        bool relative;
        Parts parts;
        std::string rendered;
    };
    // Parsing drops empty parts ("/a//b/" gives a, b). A leading part ending in a colon, such as
    // C:, makes the path absolute even without a slash, and a slash before it is dropped. a:b
    // stays relative because its colon isn't last. Backslashes and zero bytes are ordinary
    // characters.
    const std::vector<Row> rows = {
        {"", true, {}, ""},
        {"/", false, {}, "/"},
        {"//", false, {}, "/"},
        {"/usr/lib", false, {"usr", "lib"}, "/usr/lib"},
        {"/a//b/", false, {"a", "b"}, "/a/b"},
        {"usr/lib", true, {"usr", "lib"}, "usr/lib"},
        {"./a/../b", true, {".", "a", "..", "b"}, "./a/../b"},
        {"C:", false, {"C:"}, "C:/"},
        {"C:/x", false, {"C:", "x"}, "C:/x"},
        {"/C:/x", false, {"C:", "x"}, "C:/x"},
        {"a:b", true, {"a:b"}, "a:b"},
        {"x:/y", false, {"x:", "y"}, "x:/y"},
        {"a\\b/c", true, {"a\\b", "c"}, "a\\b/c"},
        {std::string("/a\0b/c", 6), false, {std::string("a\0b", 3), "c"}, std::string("/a\0b/c", 6)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("text \"" + row.text + "\"");
        VFSPath parsed(row.text);
        ExpectPath(parsed, row.relative, row.parts);
        EXPECT_EQ(parsed.ToString(), row.rendered);
        // SplitPath returns exactly the parts the constructor stores, without the flag.
        EXPECT_EQ(VFSPath::SplitPath(row.text), row.parts);
        // Rendering parses back to the same path.
        EXPECT_EQ(VFSPath(parsed.ToString()), parsed);
    }
}

TEST(VFSPathTest, RendersBuiltPaths) {
    struct Row {
        std::string name;
        VFSPath path;
        std::string rendered;
    };
    // Built paths keep empty parts that the parser would drop, so a rendering doesn't always parse
    // back to the same parts: {a, "", b} renders /a//b, which parses to {a, b}.
    const std::vector<Row> rows = {
        {"default constructor is the root", VFSPath(), "/"},
        {"list constructor is absolute", VFSPath(Parts{"a", "b"}), "/a/b"},
        {"empty parts stay", Absolute({"a", "", "b"}), "/a//b"},
        {"one empty part", Absolute({""}), "/"},
        {"relative empty path", VFSPath::CurrentDirectoryAsRelative(), ""},
        {"relative drive-like first part has no slash", Relative({"C:", "x"}), "C:/x"},
        {"drive first with more parts", Absolute({"C:", "x", "y"}), "C:/x/y"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.path.ToString(), row.rendered);
    }
}

TEST(VFSPathTest, GetParent) {
    struct Row {
        std::string name;
        VFSPath path;
        VFSPath parent;
    };
    // A single-part relative path has the relative empty path as parent, yet the relative empty
    // path's parent is the absolute root, and a lone drive is its own parent.
    const std::vector<Row> rows = {
        {"absolute", VFSPath("/a/b"), Absolute({"a"})},
        {"absolute single part", VFSPath("/a"), VFSPath()},
        {"root", VFSPath(), VFSPath()},
        {"relative", VFSPath("a/b"), Relative({"a"})},
        {"relative single part", VFSPath("a"), Relative({})},
        {"relative empty path gives the absolute root", VFSPath(""), VFSPath()},
        {"drive is its own parent", VFSPath("C:"), Absolute({"C:"})},
        {"below a drive", VFSPath("C:/x"), Absolute({"C:"})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.path.GetParent(), row.parent);
    }
    // The drive parent renders with a trailing slash, matching the C: row of the parse table.
    EXPECT_EQ(VFSPath("C:/x").GetParent().ToString(), "C:/");
}

TEST(VFSPathTest, FileNameAndExtension) {
    struct Row {
        std::string text;
        std::string fileName;
        bool hasExtension;
        std::string extension;
    };
    // The extension runs from the last dot of the last part, dot included, so a leading-dot name
    // is all extension and a trailing dot counts; dots in directory parts are ignored.
    const std::vector<Row> rows = {
        {"/", "", false, ""},
        {"/dir/a.tar.gz", "a.tar.gz", true, ".gz"},
        {"/dir/.profile", ".profile", true, ".profile"},
        {"/dir/name.", "name.", true, "."},
        {"/dir/readme", "readme", false, ""},
        {"/d.ir/readme", "readme", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        VFSPath path(row.text);
        EXPECT_EQ(path.GetFileName(), row.fileName);
        EXPECT_EQ(path.HasExtension(), row.hasExtension);
        EXPECT_EQ(path.GetExtension(), row.extension);
    }
}

TEST(VFSPathTest, ChangeExtension) {
    struct Row {
        std::string text;
        std::string extension;
        std::string result;
    };
    // The new extension may be given with or without its dot, and an empty one removes the old
    // one. Removing all of .profile leaves an empty last part, which renders /dir/. The root and
    // the relative empty path have no last part, so they are returned unchanged.
    const std::vector<Row> rows = {
        {"/a.tar.gz", "zip", "/a.tar.zip"},
        {"/readme", ".md", "/readme.md"},
        {"/.profile", "bak", "/.bak"},
        {"/a.b.c", "", "/a.b"},
        {"/dir/.profile", "", "/dir/"},
        {"/a.b/c", "d", "/a.b/c.d"},
        {"/", "txt", "/"},
        {"", "txt", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text + " with \"" + row.extension + "\"");
        VFSPath path(row.text);
        path.ChangeExtension(row.extension);
        EXPECT_EQ(path.ToString(), row.result);
    }
    VFSPath removed("/x/a.b.c");
    // Only the last extension goes: a.b.c becomes a.b.
    removed.RemoveExtension();
    EXPECT_EQ(removed, VFSPath("/x/a.b"));
}

TEST(VFSPathTest, JoinsWithSlash) {
    struct Row {
        std::string name;
        VFSPath joined;
        VFSPath expected;
    };
    // / appends every right-hand part and keeps the left operand's relative flag whatever the
    // right one's is; a string operand is parsed first.
    const std::vector<Row> rows = {
        {"absolute / absolute", VFSPath("/a") / VFSPath("/b"), Absolute({"a", "b"})},
        {"relative / absolute keeps the left flag", VFSPath("a") / VFSPath("/b"), Relative({"a", "b"})},
        {"path / string", VFSPath("/a") / std::string("b/c"), Absolute({"a", "b", "c"})},
        {"path / literal", VFSPath("/a") / "b", Absolute({"a", "b"})},
        {"string / path", std::string("x") / VFSPath("/y"), Relative({"x", "y"})},
        {"literal / path", "/x" / VFSPath("y"), Absolute({"x", "y"})},
        {"root / relative empty", VFSPath() / VFSPath(""), VFSPath()},
        {"two-path constructor", VFSPath(VFSPath("a"), VFSPath("b/c")), Relative({"a", "b", "c"})},
        {"path-and-string constructor", VFSPath(VFSPath("/a"), std::string("..")), Absolute({"a", ".."})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.joined, row.expected);
    }
}

TEST(VFSPathTest, GluesWithPlus) {
    struct Row {
        std::string name;
        VFSPath joined;
        VFSPath expected;
    };
    // + glues the left path's last part to the right path's first part ("/a/b" + "c/d" gives a,
    // bc, d) and keeps the left flag. An empty left side has no last part, so the right parts
    // arrive unchanged. Two empty sides give one empty part.
    const std::vector<Row> rows = {
        {"inner parts glued", VFSPath("/a/b") + VFSPath("c/d"), Absolute({"a", "bc", "d"})},
        {"extension appended", VFSPath("/dir/file") + ".txt", Absolute({"dir", "file.txt"})},
        {"string on the left", std::string("x/y") + VFSPath("z"), Relative({"x", "yz"})},
        {"literal on the left", "/x" + VFSPath("/y/z"), Absolute({"xy", "z"})},
        {"path + string", VFSPath("a") + std::string("b"), Relative({"ab"})},
        {"empty left", VFSPath() + VFSPath("a/b"), Absolute({"a", "b"})},
        {"empty right", VFSPath("/a/b") + VFSPath(""), Absolute({"a", "b"})},
        {"both empty give one empty part", VFSPath() + VFSPath(), Absolute({""})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.joined, row.expected);
    }
    // That single empty part renders as the root, the same text as VFSPath().
    EXPECT_EQ((VFSPath() + VFSPath()).ToString(), "/");
}

TEST(VFSPathTest, EqualityComparesTheStoredForm) {
    struct Row {
        std::string left;
        std::string right;
        bool equal;
    };
    // Both sides are parsed before the flag and parts are compared, so trailing and doubled
    // slashes vanish while `.` is kept and case matters.
    const std::vector<Row> rows = {
        {"/a/b/", "/a/b", true},
        {"/a//b", "/a/b", true},
        {"a/b", "/a/b", false},
        {"/a/./b", "/a/b", false},
        {"/A", "/a", false},
        {"/a", "/a/b", false},
        {"", "/", false},
        {"/C:/x", "C:/x", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.left + " vs " + row.right);
        VFSPath left(row.left);
        EXPECT_EQ(left == VFSPath(row.right), row.equal);
        EXPECT_EQ(left != VFSPath(row.right), !row.equal);
        // The remaining checks run the std::string and C-string overloads with the text on either
        // side.
        EXPECT_EQ(left == row.right, row.equal);
        EXPECT_EQ(row.right == left, row.equal);
        EXPECT_EQ(left != row.right, !row.equal);
        EXPECT_EQ(row.right != left, !row.equal);
        EXPECT_EQ(left == row.right.c_str(), row.equal);
        EXPECT_EQ(row.right.c_str() != left, !row.equal);
    }
    // The absolute root and the relative empty path differ only in the flag.
    EXPECT_NE(VFSPath(), VFSPath::CurrentDirectoryAsRelative());
    EXPECT_EQ(VFSPath::CurrentDirectoryAsRelative(), VFSPath(""));
}

TEST(VFSPathTest, CollapseRelativeParents) {
    struct Row {
        std::string text;
        std::string collapsed;
    };
    // Each `.` is dropped and each `..` removes the part before it. A `..` with nothing before it
    // is dropped too, in relative and absolute paths alike, so ../a becomes a and /a/b/../../../..
    // becomes /. Only exact `.` and `..` count, so `...` is an ordinary name.
    const std::vector<Row> rows = {
        {"/../a", "/a"},
        {"../a", "a"},
        {"../../x", "x"},
        {"a/../../b", "b"},
        {"/a/./b/../c", "/a/c"},
        {"/a/..", "/"},
        {"a/..", ""},
        {"./.", ""},
        {"/a/b/../../../..", "/"},
        {"/a/.../b", "/a/.../b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(VFSPath(row.text).CollapseRelativeParents().ToString(), row.collapsed);
    }
}

TEST(VFSPathTest, MakeAbsoluteAgainstBase) {
    struct Row {
        std::string path;
        std::string base;
        std::string result;
    };
    // The path is appended to the base and then collapsed, even when it is itself absolute (/x
    // under /home/u gives /home/u/x). With a relative base the result stays relative, and the
    // empty path gives the base itself.
    const std::vector<Row> rows = {
        {"docs/../a.txt", "/home/u", "/home/u/a.txt"},
        {"/x", "/home/u", "/home/u/x"},
        {"../../x", "/a", "/x"},
        {"", "/a/b", "/a/b"},
        {"c/../d", "rel/base", "rel/base/d"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path + " against " + row.base);
        EXPECT_EQ(VFSPath(row.path).MakeAbsolute(VFSPath(row.base)), VFSPath(row.result));
    }
}

TEST(VFSPathTest, MakeRelativeToBase) {
    struct Row {
        std::string path;
        std::string base;
        std::string result;
    };
    // Every result must carry the relative flag; a path equal to the base gives the relative empty
    // path, and an already relative path comes back unchanged.
    const std::vector<Row> rows = {
        {"/a/b/c", "/a/b", "c"},
        {"/a/x", "/a/b", "x"},
        {"/x", "/y", "x"},
        {"/a/x/y", "/a/b", "../x/y"},
        {"/a", "/a/b/c", "../.."},
        {"/a/b", "/a/b", ""},
        {"/a/b", "/", "a/b"},
        {"/", "/a", ".."},
        {"a/b", "/a", "a/b"},
        {"/a/C:", "/a/b", "C:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path + " against " + row.base);
        VFSPath result = VFSPath(row.path).MakeRelative(VFSPath(row.base));
        EXPECT_TRUE(result.relative);
        EXPECT_EQ(result.ToString(), row.result);
    }
}

// Each test works inside a temporary directory, and the guard puts the process's current directory
// back afterwards, because member destruction runs in reverse declaration order.
class VFSPathCurrentDirectoryTest : public ::testing::Test {
protected:
    // Declared last so the directory is restored before the temporary one is removed.
    MivraTest::TempDir temporary;
    Testing::CurrentDirectoryGuard restoreCurrentDirectory;
};

TEST_F(VFSPathCurrentDirectoryTest, SetAndGetFollowTheHost) {
    std::filesystem::create_directory(temporary / "inner");
    // Built from text with forward slashes so it parses into parts like any absolute path.
    VFSPath inner(temporary.Path().string() + "/inner");

    VFSPath::SetAbsoluteCurrentDirectory(inner);
    EXPECT_EQ(std::filesystem::current_path(), temporary / "inner");
    EXPECT_EQ(VFSPath::GetAbsoluteCurrentDirectory(), inner);
    // MakeAbsolute without a base uses the current directory and collapses, so x/../y gives
    // inner/y.
    EXPECT_EQ(VFSPath("x/../y").MakeAbsolute(), inner / "y");
    // MakeRelative without a base strips the current directory, leaving a/b.
    EXPECT_EQ(VFSPath(inner / "a/b").MakeRelative().ToString(), "a/b");

    // Both read the directory afresh.
    VFSPath::SetAbsoluteCurrentDirectory(VFSPath(temporary.Path().string()));
    EXPECT_EQ(VFSPath("y").MakeAbsolute(), VFSPath(temporary.Path().string() + "/y"));
    // inner now sits one level below the current directory.
    EXPECT_EQ(inner.MakeRelative().ToString(), "inner");
}

TEST_F(VFSPathCurrentDirectoryTest, SetRefusesMissingDirectoriesAndZeroBytes) {
    VFSPath::SetAbsoluteCurrentDirectory(VFSPath(temporary.Path().string()));
    // A missing directory is reported through std::filesystem's exception type.
    EXPECT_THROW(VFSPath::SetAbsoluteCurrentDirectory(VFSPath(temporary.Path().string() + "/missing")),
                 std::filesystem::filesystem_error);

    // The host would stop reading at the zero byte and enter the temporary directory's parent.
    VFSPath cut(temporary.Path().string() + std::string("/..\0x", 5));
    try {
        VFSPath::SetAbsoluteCurrentDirectory(cut);
        ADD_FAILURE() << "a path holding a zero byte was accepted";
    } catch (const std::filesystem::filesystem_error& error) {
        // The zero byte is refused as invalid_argument before the host sees the path.
        EXPECT_EQ(error.code(), std::errc::invalid_argument);
    }
    // Neither refused call moved the process: it is still in the directory entered first.
    EXPECT_EQ(std::filesystem::current_path(), temporary.Path());
}

} // namespace
} // namespace Orvane::Framework::Filesystem
