// The mivraarchiveconvert command, run as a process against archives written by other tools
// (GNU tar, Python's tarfile and zipfile) and read back by them.

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

#include "support/ArchiveBuilder.hpp"
#include "support/Files.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

// Each tool path comes from a macro given at compile time.
const fs::path ConvertTool = MIVRA_CONVERT_TOOL;
const fs::path ExtractTool = MIVRA_EXTRACT_TOOL;
const fs::path CreateTool = MIVRA_CREATE_TOOL;
const fs::path ListTool = MIVRA_LIST_TOOL;
// A fixed path: HavePython checks exactly this file, and the rows or tests that need it are
// skipped without it.
const fs::path Python = "/usr/bin/python3";

// Single quotes make the shell take the text as one word; the Python scripts passed through it
// must therefore hold no single quote.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

/// One 512-byte tar header block with its checksum, in the old GNU layout. For type 'S' (a
/// sparse member) the map declares one byte of data at the end of a file of `realSize` bytes.
std::string TarHeader(const std::string& name, char type, uint64_t size, uint64_t realSize = 0) {
    // Fields never written, the rest of the name among them, stay NUL.
    std::string header(512, '\0');
    // Writes value in octal, zero-padded to width - 1 digits, leaving the field's last byte NUL.
    // Example: put(100, 8, 0644) writes 0000644 at offsets 100 to 106.
    const auto put = [&](size_t at, size_t width, uint64_t value) {
        char field[32];
        std::snprintf(field, sizeof field, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(value));
        header.replace(at, width - 1, field);
    };
    header.replace(0, name.size(), name);
    put(100, 8, 0644);
    put(108, 8, 0);
    put(116, 8, 0);
    put(124, 12, size);
    put(136, 12, 0);
    header[156] = type;
    // The explicit length 8 keeps the trailing NUL of the old GNU magic, "ustar" and two spaces.
    header.replace(257, 8, std::string("ustar  \0", 8));
    if (type == 'S') {
        // The first entry of the sparse map; with realSize 2^32 the one byte sits at offset
        // 37777777777 octal, the file's last.
        put(386, 12, realSize - 1);  // the one stored byte's offset
        put(398, 12, 1);             // its length
        // 2^32 is 40000000000 in octal, eleven digits, exactly filling the field.
        put(483, 12, realSize);
    }
    // The checksum is computed with its own eight bytes taken as spaces.
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    // Bytes are summed as unsigned values, so bytes above 0x7f add their full value.
    for (const char c : header) sum += static_cast<unsigned char>(c);
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    // Six octal digits and a NUL fill offsets 148 to 154; offset 155 keeps its space.
    header.replace(148, 7, std::string(checksum, 6) + '\0');
    return header;
}

/// A tar holding only a sparse member that declares 4 GiB but stores one byte.
std::string SparseFourGiBTar() {
    // The header declares 1 stored byte in a file of 2^32 bytes.
    std::string tar = TarHeader("huge.img", 'S', 1, uint64_t{1} << 32);
    // The one data byte, padded to a full 512-byte block.
    tar += std::string(1, 'z') + std::string(511, '\0');
    // Two zero blocks end the archive.
    tar += std::string(1024, '\0');
    return tar;
}

class ConvertCommand : public ::testing::Test {
protected:
    // Shell commands run in the test's folder, so archives are named relatively.
    ProcessResult Sh(const std::string& command) { return RunProcess("/bin/sh", {"-c", command}, dir.Path()); }
    ProcessResult Convert(const std::vector<std::string>& args) { return RunProcess(ConvertTool, args, dir.Path()); }

    /// The small tree every foreign packer packs: nested, empty file and folder, binary bytes.
    void MakeSourceTree() {
        // WriteFile creates the missing folders on the way.
        WriteFile(dir / "src" / "docs" / "a.txt", "alpha\n");
        // The length 4 is needed: the bytes start with a NUL, which would otherwise end the
        // string.
        WriteFile(dir / "src" / "b.bin", std::string("\0\1\2\xff", 4));
        WriteFile(dir / "src" / "empty.txt", "");
        // A UTF-8 name with a space in it.
        WriteFile(dir / "src" / "h\xc3\xa9llo w\xc3\xb6rld.txt", "utf-8 name");
        WriteFile(dir / "src" / "deep" / "er" / "x", "x");
        // An empty folder, made directly since no file is written into it.
        fs::create_directories(dir / "src" / "void");
    }

    /// Unpacks `archive` with mivraarchiveextract into a fresh folder and returns its tree.
    std::map<std::string, std::string> Extracted(const std::string& archive) {
        // A new folder per call, numbered by unpacks, so an earlier unpack never merges into a
        // later one.
        const fs::path out = dir / ("unpacked-" + std::to_string(++unpacks));
        const auto result = RunProcess(ExtractTool, {archive, out.string()}, dir.Path());
        EXPECT_EQ(result.status, 0) << result.err;
        // When the extractor made nothing, the failure is already recorded and an empty map comes
        // back.
        return fs::exists(out) ? Snapshot(out) : std::map<std::string, std::string>();
    }

    /// Unpacks `archive` with GNU tar into a fresh folder and returns its tree.
    std::map<std::string, std::string> UnpackedByTar(const std::string& archive) {
        const fs::path out = dir / ("tar-" + std::to_string(++unpacks));
        fs::create_directories(out);
        // tar's errors are discarded and its status is not checked: the result is judged by the
        // tree it leaves.
        Sh("tar -xf " + Quoted(archive) + " -C " + Quoted(out.string()) + " 2>/dev/null");
        return Snapshot(out);
    }

    static bool HavePython() { return fs::exists(Python); }

    /// Whether this libarchive writes `format`; says so when it does not.
    bool Writes(const std::string& format) {
        WriteFile(dir / "probe.mivm", SampleImage());
        // A probe conversion of the sample image; both probe files are removed so they never show
        // in later counts of the folder.
        const auto result = Convert({"--format=" + format, "probe.mivm", "probe.out"});
        fs::remove(dir / "probe.out");
        fs::remove(dir / "probe.mivm");
        if (result.status == 0) return true;
        // Printed in Google Test's skip style, but the test goes on and is not marked skipped.
        std::cout << "[  SKIPPED ] this libarchive cannot write " << format << ": " << result.err;
        return false;
    }

    TempDir dir;
    // Counts unpacks over the whole test, for the folder names.
    int unpacks = 0;
};

// Adds src under the name ".", so every member is named below "./"; its two arguments are the
// archive name and the open mode.
const char* const PythonTar = R"(
import sys, tarfile
with tarfile.open(sys.argv[1], sys.argv[2], format=tarfile.PAX_FORMAT) as t:
    t.add("src", arcname=".")
)";

// Walks src and stores folders and files relative to it, sorted within each folder; folders get
// members of their own, so the empty one survives.
const char* const PythonZip = R"(
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in os.walk("src"):
        for name in sorted(dirs) + sorted(files):
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, "src"))
)";

} // namespace

TEST_F(ConvertCommand, ForeignArchivesConvertToTheTreeTheyHold) {
    MakeSourceTree();
    // Every converted archive must unpack to exactly this tree.
    const auto expected = Snapshot(dir / "src");
    struct Row {
        const char* name;
        std::string pack;       // makes in.<ext> from src/
        std::string input;      // the argument naming the input
        std::string prefix;     // shell text before the converter, for a pipe
        bool python;
    };
    // Pipe rows pass "-" as the input and feed the archive through cat.
    const std::vector<Row> rows = {
        {"GNU tar", "tar -cf in.tar -C src .", "in.tar", "", false},
        {"GNU tar, gzip", "tar -czf in.tgz -C src .", "in.tgz", "", false},
        {"GNU tar, xz, from a pipe", "tar -cJf in.tar.xz -C src .", "-", "cat in.tar.xz | ", false},
        {"Python tarfile", Python.string() + " -c '" + PythonTar + "' in.tar w", "in.tar", "", true},
        {"Python tarfile, bzip2", Python.string() + " -c '" + PythonTar + "' in.tbz w:bz2", "in.tbz", "", true},
        {"Python zipfile", Python.string() + " -c '" + PythonZip + "' in.zip", "in.zip", "", true},
        {"Python zipfile, from a pipe", Python.string() + " -c '" + PythonZip + "' in.zip", "-", "cat in.zip | ", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the Python rows are skipped; the tar rows still run.
        if (row.python && !HavePython()) {
            std::cout << "[  SKIPPED ] " << Python << " is missing: rows packed by Python are not run\n";
            continue;
        }
        // Removed first, so a conversion that writes nothing cannot pass on an earlier row's
        // output.
        fs::remove(dir / "out.mivm");
        const auto packed = Sh(row.pack);
        ASSERT_EQ(packed.status, 0) << packed.err;
        const auto converted = Sh(row.prefix + Quoted(ConvertTool.string()) + " " + row.input + " out.mivm");
        ASSERT_EQ(converted.status, 0) << converted.err;
        // No warnings either: nothing in this tree is left out.
        EXPECT_EQ(converted.err, "");
        EXPECT_EQ(Extracted("out.mivm"), expected);
    }
}

TEST_F(ConvertCommand, MivmToTarUnpacksExactlyAsTheExtractorUnpacks) {
    MakeSourceTree();
    // Arguments: source folder, output, name and version.
    ASSERT_EQ(RunProcess(CreateTool, {"src", "made.mivm", "made", "1.0.0.0-dev"}, dir.Path()).status, 0);
    WriteFile(dir / "sample.mivm", SampleImage());
    // Names the extraction confines or merges: ".." parts, a slash inside a name, one path
    // reached twice (the later file wins).
    WriteFile(dir / "names.mivm",
              Image({StringsSection({"..", "../../up", "p/q", "x", "./x", "d"}), ResourceSection(std::string("up")),
                     ResourceSection(std::string("in p/q")), ResourceSection(std::string("first x")),
                     ResourceSection(std::string("second x")),
                     TreeSection(DirectoryEntry({{5, DirectoryEntry({{0, DirectoryEntry({{1, FileEntry(0)}})}})},
                                                 {2, DirectoryEntry({{3, FileEntry(1)}})},
                                                 {3, FileEntry(2)},
                                                 {4, FileEntry(3)}}))}));
    // For each archive, the tar made by the converter must unpack with GNU tar to the tree the
    // extractor makes from the .mivm.
    for (const char* archive : {"made.mivm", "sample.mivm", "names.mivm"}) {
        SCOPED_TRACE(archive);
        fs::remove(dir / "out.tar");
        const auto converted = Convert({archive, "out.tar"});
        ASSERT_EQ(converted.status, 0) << converted.err;
        const auto extracted = Extracted(archive);
        // Not empty, so the equality below is not between two failed unpacks.
        EXPECT_FALSE(extracted.empty());
        EXPECT_EQ(UnpackedByTar("out.tar"), extracted);
    }
    // From a pipe the resources are spooled, and the output is the same bytes.
    ASSERT_EQ(Convert({"names.mivm", "file.tar"}).status, 0);
    // The piped run must give the bytes of file.tar, converted just above from the file.
    const auto piped = Sh("cat names.mivm | " + Quoted(ConvertTool.string()) + " - piped.tar");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(ReadFile(dir / "piped.tar"), ReadFile(dir / "file.tar"));
    // Traced from the names: "d", then "..", then "../../up" ends as the top-level file "up";
    // "p/q" becomes two folders holding "x"; "x" and "./x" are one path, where the later "second
    // x" stays.
    EXPECT_EQ(Extracted("names.mivm"), (std::map<std::string, std::string>{
                                           {"d", "<dir>"}, {"up", "up"}, {"p", "<dir>"}, {"p/q", "<dir>"},
                                           {"p/q/x", "in p/q"}, {"x", "second x"}}));
}

TEST_F(ConvertCommand, EveryFormatConvertsBackToTheSameBytes) {
    // The create tool and the conversion both pack children in byte order of their names, so a
    // bushy tree comes back byte for byte. Names are bytes: one is not even UTF-8.
    MakeSourceTree();
    // The literals are split after each hex escape, since a hex escape would also take the c or d
    // that follows as further hex digits.
    WriteFile(dir / "src" / "pkg" / "d\xff" "cs" / "gu\xc3\xaf" "de.txt", "read me\n");
    // An upper-case name sorts before lower-case ones in byte order.
    WriteFile(dir / "src" / "pkg" / "Z", "upper case first");
    ASSERT_EQ(RunProcess(CreateTool, {"src", "made.mivm", "made", "2.1.0.7-beta", "some info"}, dir.Path()).status, 0);
    const std::string original = ReadFile(dir / "made.mivm");
    // Formats this libarchive cannot write are passed over through Writes.
    for (const char* format : {"tar", "tar.gz", "tgz", "tar.xz", "tar.zst", "zip", "cpio"}) {
        SCOPED_TRACE(format);
        if (!Writes(format)) continue;
        const std::string converted = std::string("made.") + format;
        const auto out = Convert({"made.mivm", converted});
        ASSERT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.err, "");
        // The original's name, version and info are given back, so the .mivm written from the
        // other format can equal the original byte for byte.
        const auto back = Convert({"--name=made", "--version-record", "2.1.0.7-beta", "--info=some info", converted, "back.mivm"});
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(ReadFile(dir / "back.mivm"), original);
        // The same input gives the same bytes: no time stamp, owner or order of the run.
        const std::string first = ReadFile(dir / converted);
        // Converted again over the same name, the output must not change.
        ASSERT_EQ(Convert({"made.mivm", converted}).status, 0);
        EXPECT_EQ(ReadFile(dir / converted), first);
    }
}

TEST_F(ConvertCommand, ChildrenArePackedInByteOrderWhateverTheInputOrder) {
    if (!HavePython()) GTEST_SKIP() << Python << " is missing: the archives of this test are made by Python";
    // Makes a tar of plain files, one per argument, each holding its own name as content, so a
    // size in the listing is the name's length.
    const std::string make = R"(
import io, sys, tarfile
names = sys.argv[2:]
with tarfile.open(sys.argv[1], "w") as t:
    for name in names:
        info = tarfile.TarInfo(name)
        info.size = len(name)
        t.addfile(info, io.BytesIO(name.encode()))
)";
    // The same five names in two orders; b has no member of its own.
    ASSERT_EQ(Sh(Python.string() + " -c '" + make + "' one.tar b/z a B b/a ~x").status, 0);
    ASSERT_EQ(Sh(Python.string() + " -c '" + make + "' two.tar ~x b/a B a b/z").status, 0);
    // The option may follow the two file names.
    ASSERT_EQ(Convert({"one.tar", "one.mivm", "--name=n"}).status, 0);
    ASSERT_EQ(Convert({"two.tar", "two.mivm", "--name=n"}).status, 0);
    // Equal bytes show that the input order left no trace.
    EXPECT_EQ(ReadFile(dir / "one.mivm"), ReadFile(dir / "two.mivm"));
    const auto listing = RunProcess(ListTool, {"one.mivm"}, dir.Path());
    // Skips the header up to the first blank line. Byte order puts B (0x42) before a (0x61) and ~
    // (0x7e) last; the folder b appears though the tar has no member for it.
    EXPECT_EQ(listing.out.substr(listing.out.find("\n\n") + 2), "B\t1\na\t1\nb/\nb/a\t3\nb/z\t3\n~x\t2\n");
}

namespace {

/// Python that writes a tar of the entries described by its arguments: "f:NAME:TEXT" a file,
/// "d:NAME" a directory, "l:NAME:TARGET" a symbolic link, "h:NAME:TARGET" a hard link,
/// "c:NAME" a character device, "p:NAME" a FIFO.
const char* const PythonEntries = R"(
import io, sys, tarfile
kinds = {"d": tarfile.DIRTYPE, "l": tarfile.SYMTYPE, "h": tarfile.LNKTYPE, "c": tarfile.CHRTYPE, "p": tarfile.FIFOTYPE}
with tarfile.open(sys.argv[1], "w", format=tarfile.GNU_FORMAT) as t:
    for entry in sys.argv[2:]:
        kind, name, rest = (entry.split(":", 2) + [""])[:3]
        info = tarfile.TarInfo(name)
        if kind == "f":
            info.size = len(rest)
            t.addfile(info, io.BytesIO(rest.encode()))
            continue
        info.type = kinds[kind]
        info.linkname = rest
        info.devmajor, info.devminor = 1, 3
        t.addfile(info)
)";

} // namespace

TEST_F(ConvertCommand, EntriesOnOnePathEndAsTarLeavesThem) {
    if (!HavePython()) GTEST_SKIP() << Python << " is missing: the archives of this test are made by Python";
    struct Row {
        const char* name;
        std::string entries;
        std::string warning;  // part of the one warning line, or "" for none
    };
    // The shell splits each entries string into arguments, so no entry may hold a space.
    const std::vector<Row> rows = {
        {"file then file", "f:x:one f:x:two", ""},
        {"empty directory then file", "d:x f:x:two", ""},
        {"directory with entries then file", "d:x f:x/in:in f:x:two", "x: left out: a directory with entries stands on its path"},
        {"file then directory", "f:x:one d:x f:x/in:in", ""},
        {"file then a file below it", "f:x:one f:x/in:in", "x/in: left out: a file stands where its directory would be"},
        {"directory then directory", "d:x f:x/a:a d:x f:x/b:b", ""},
        {"dot-dot and absolute names", "f:../../up:up f:/abs/a:abs f:./a/../b/./c:c", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Removed first, so a failed conversion cannot leave an earlier row's output to be judged.
        fs::remove(dir / "out.mivm");
        ASSERT_EQ(Sh(Python.string() + " -c '" + PythonEntries + "' in.tar " + row.entries).status, 0);
        const auto converted = Convert({"in.tar", "out.mivm"});
        ASSERT_EQ(converted.status, 0) << converted.err;
        if (row.warning.empty()) {
            EXPECT_EQ(converted.err, "");
        } else {
            // The warning starts standard error and is its only line.
            EXPECT_EQ(converted.err.rfind("mivraarchiveconvert: warning: " + row.warning, 0), 0u) << converted.err;
            EXPECT_EQ(std::count(converted.err.begin(), converted.err.end(), '\n'), 1);
        }
        // GNU tar refuses ".." names where the extraction confines them; elsewhere the trees match.
        const auto ours = Extracted("out.mivm");
        // Only the last row holds "..": GNU tar refuses such names, so its tree is written out
        // instead.
        if (row.entries.find("..") == std::string::npos) {
            EXPECT_EQ(ours, UnpackedByTar("in.tar"));
        } else {
            // Traced: "../../up" is confined to "up", "/abs/a" loses its leading slash, and
            // "./a/../b/./c" folds to "b/c", with no folder a left behind.
            EXPECT_EQ(ours, (std::map<std::string, std::string>{
                                {"up", "up"}, {"abs", "<dir>"}, {"abs/a", "abs"}, {"b", "<dir>"}, {"b/c", "c"}}));
        }
    }
}

TEST_F(ConvertCommand, EntriesAMivmCannotHoldFailOrAreLeftOut) {
    if (!HavePython()) GTEST_SKIP() << Python << " is missing: the archives of this test are made by Python";
    // Written once and used by the sparse row; every other row makes in.tar anew.
    WriteFile(dir / "sparse.tar", SparseFourGiBTar());
    struct Row {
        const char* name;
        std::string entries;  // for PythonEntries, or "" for sparse.tar
        std::string reason;
        std::string entry;
    };
    const std::vector<Row> rows = {
        {"symbolic link", "l:link:ok.txt", "a symbolic link", "link"},
        {"hard link", "h:hard:ok.txt", "a hard link", "hard"},
        {"device", "c:null", "a device", "null"},
        {"FIFO", "p:queue", "a FIFO", "queue"},
        {"4 GiB sparse member", "", "a file of 4 GiB or more", "huge.img"},
        {"reserved top-level name", "f:__resdir_tmp/0:x", "a name the .mivm format reserves at the top of the tree",
         "__resdir_tmp/0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string input = "sparse.tar";
        if (!row.entries.empty()) {
            input = "in.tar";
            // ok.txt comes first, so the archive also holds an entry the format accepts.
            ASSERT_EQ(Sh(Python.string() + " -c '" + PythonEntries + "' in.tar f:ok.txt:ok " + row.entries).status, 0);
        }
        // An existing output, to show that a refused conversion leaves it untouched.
        WriteFile(dir / "out.mivm", "previous");
        const auto refused = Convert({input, "out.mivm"});
        // A refusal gives status 2, and its message names the input, the entry, the reason and the
        // option that would leave the entry out.
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, "mivraarchiveconvert: " + input + ": " + row.entry + ": " + row.reason +
                                   " cannot be stored in a .mivm archive (--skip-unsupported leaves such entries out)\n");
        EXPECT_EQ(ReadFile(dir / "out.mivm"), "previous");

        // With --skip-unsupported the same input succeeds, warns once, and keeps only ok.txt, or
        // nothing for the sparse tar.
        const auto skipped = Convert({"--skip-unsupported", input, "out.mivm"});
        EXPECT_EQ(skipped.status, 0) << skipped.err;
        EXPECT_EQ(skipped.err, "mivraarchiveconvert: warning: " + row.entry + ": left out: " + row.reason +
                                   " cannot be stored in a .mivm archive\n");
        const auto expected = row.entries.empty() ? std::map<std::string, std::string>()
                                                  : std::map<std::string, std::string>{{"ok.txt", "ok"}};
        EXPECT_EQ(Extracted("out.mivm"), expected);
    }
    // Only the converter's own files, and the previous output, remain.
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
    }
}

TEST_F(ConvertCommand, MalformedInputsLeaveNothingUnderTheOutputName) {
    Bytes cut = SampleImage();
    cut.resize(cut.size() - 20);
    WriteFile(dir / "cut.mivm", cut);
    WriteFile(dir / "text.txt", "this is not an archive of any kind\n");
    // The root lists the name "f" twice, first as a file and then as an empty folder, which the
    // extraction cannot both create.
    WriteFile(dir / "conflict.mivm", Image({StringsSection({"f"}), ResourceSection(std::string("1")),
                                            TreeSection(DirectoryEntry({{0, FileEntry(0)}, {0, DirectoryEntry({})}}))}));
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string err;  // the start of standard error
    };
    const std::vector<Row> rows = {
        {"cut .mivm", {"cut.mivm", "out.tar"}, "mivraarchiveconvert: VMException: End of file, could not read 4 byte(s)."},
        {"a tree the extraction cannot unpack", {"conflict.mivm", "out.zip"},
         "mivraarchiveconvert: cannot create the directory f: Not a directory"},
        {"not an archive", {"text.txt", "out.mivm"}, "mivraarchiveconvert: cannot read the input: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = Convert(row.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind(row.err, 0), 0u) << result.err;
        // The output name must not exist after a failure, whatever its format.
        EXPECT_FALSE(fs::exists(dir / row.args[1]));
    }
    // Only the three inputs remain: no output or temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 3);
}

TEST_F(ConvertCommand, OptionsAndUsage) {
    MakeSourceTree();
    ASSERT_EQ(Sh("tar -czf in.tar.gz -C src .").status, 0);
    const auto defaults = Convert({"in.tar.gz", "a.mivm"});
    ASSERT_EQ(defaults.status, 0) << defaults.err;
    EXPECT_EQ(RunProcess(ListTool, {"a.mivm"}, dir.Path()).out.rfind("Mivm Name: in\nMivm Version: 1.0.0.0-dev\nMivm Info: \n\n", 0), 0u);
    // Both option spellings: --name with its value as the next argument, and NAME=value; the info
    // holds a newline.
    const auto given = Convert({"--name", "demo", "--version-record=1.2.3.4-beta", "--info=two\nlines", "in.tar.gz", "b.mivm"});
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(RunProcess(ListTool, {"b.mivm"}, dir.Path()).out.rfind("Mivm Name: demo\nMivm Version: 1.2.3.4-beta\nMivm Info: \ntwo\nlines\n", 0), 0u);
    // --format lets the output name have no extension.
    ASSERT_EQ(Convert({"--format=tar", "b.mivm", "tar-without-extension"}).status, 0);
    EXPECT_EQ(UnpackedByTar("tar-without-extension"), Snapshot(dir / "src"));
    // "-" is standard output, here a pipe: the same bytes as the file, and no file named "-".
    const auto piped = Sh(Quoted(ConvertTool.string()) + " --format=tar b.mivm - | cat > piped.tar");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(ReadFile(dir / "piped.tar"), ReadFile(dir / "tar-without-extension"));
    EXPECT_FALSE(fs::exists(dir / "-"));

    const std::string usage = "USAGE: " + ConvertTool.string();
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string err;  // the start of standard error
    };
    // Every row is rejected with status 1 and nothing on standard output.
    const std::vector<Row> rows = {
        {"no arguments", {}, usage},
        {"one name", {"in.tar.gz"}, usage},
        {"unknown option", {"--fast", "in.tar.gz", "c.mivm"}, "mivraarchiveconvert: unknown option --fast\n" + usage},
        {"unknown extension", {"in.tar.gz", "c.rar"}, "mivraarchiveconvert: cannot tell the format of c.rar from its extension"},
        {"unknown format", {"--format=rar", "in.tar.gz", "c"}, "mivraarchiveconvert: unknown format rar"},
        {"standard output without a format", {"a.mivm", "-"}, "mivraarchiveconvert: writing to standard output needs --format=NAME"},
        {"malformed version", {"--version-record=1.2", "in.tar.gz", "c.mivm"}, "mivraarchiveconvert: malformed version 1.2"},
        {"no .mivm side", {"in.tar.gz", "c.zip"}, "mivraarchiveconvert: mivraarchiveconvert converts between .mivm and other formats"},
        {"two .mivm sides", {"a.mivm", "c.mivm"}, "mivraarchiveconvert: mivraarchiveconvert converts between .mivm and other formats"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = Convert(row.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind(row.err, 0), 0u) << result.err;
        // Neither possible output may exist after a rejected command.
        EXPECT_FALSE(fs::exists(dir / "c.mivm"));
        EXPECT_FALSE(fs::exists(dir / "c.zip"));
    }
    // An archive that cannot be opened is reported as the other tools report it.
    for (const auto& [input, out] : std::vector<std::pair<std::string, std::string>>{
             {"missing.tar", "ERROR: could not open missing.tar: No such file or directory\n"},
             {"src", "ERROR: could not open src: Is a directory\n"}}) {
        SCOPED_TRACE(input);
        const auto result = Convert({input, "c.mivm"});
        EXPECT_EQ(result.status, 1);
        // The open failure goes to standard output, as the other tools report it.
        EXPECT_EQ(result.out, out);
        EXPECT_FALSE(fs::exists(dir / "c.mivm"));
    }
    const auto help = Convert({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(usage, 0), 0u);
    const auto version = Convert({"--version"});
    // Only the start of the version line is checked.
    EXPECT_EQ(version.out.rfind("mivraarchiveconvert ", 0), 0u);
}
