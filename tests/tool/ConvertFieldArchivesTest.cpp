// mivraarchiveconvert on archives as other projects' tools make them: GNU tar's sparse members
// and long names, Python's tarfile and zipfile, zip's stored links, damaged data, data in
// front of a zip, a path deeper than a tree may be. Each is made here by the tool itself; no
// foreign archive file is kept in the repository.

#include <gtest/gtest.h>

#include <map>

#include "support/Files.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

// Each Row makes one kind of foreign archive with stock tools or Python, converts it with the
// tool, then checks the exit status, standard error and, on success, the tree the result unpacks
// to. ReadAsTheirMakersMeantThem runs every row in one shared temporary folder, clearing it
// between rows. A row whose programs are missing is reported and passed over instead of failing.
// ZipOutputFlagsUtf8Names goes the other way: it packs a tree, converts it to zip and reads the
// name flags back with Python's zipfile.
struct Row {
    const char* name;
    /// The programs the row needs, checked with `command -v`.
    std::vector<std::string> needs;
    /// Shell commands that make `in.*` in the row's folder (a `src` tree is there already).
    std::string make;
    // Passed to the convert tool as given, run from the row's folder.
    std::vector<std::string> arguments;
    // Expected exit status: 0 for success; the refusing rows expect 2.
    int status;
    /// What standard error must hold ("" for nothing at all).
    std::string error;
    /// The tree the converted archive unpacks to; checked when the status is 0.
    std::map<std::string, std::string> tree;
};

// Single quotes must not appear in these scripts, since each is pasted inside '…' for `sh -c`.
// zipfile writes a 30-byte local header and then the name, so the offset lands inside the stored
// bytes.
const char* const PythonCrc = R"(
import zipfile
with zipfile.ZipFile("in.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("a.txt", "hello world " * 100)
data = bytearray(open("in.zip", "rb").read())
data[30 + len("a.txt") + 3] ^= 0xFF  # a byte of the stored data: the checksum no longer fits
open("in.zip", "wb").write(data)
)";

// PAX format lets a name of about 600,000 bytes be written at all; ok.txt follows it so that
// skipping the deep member can be seen to keep the rest.
const char* const PythonDeep = R"(
import io, tarfile
with tarfile.open("in.tar", "w", format=tarfile.PAX_FORMAT) as t:
    info = tarfile.TarInfo("/".join(["d"] * 300000))
    info.size = 1
    t.addfile(info, io.BytesIO(b"x"))
    ok = tarfile.TarInfo("ok.txt")
    ok.size = 2
    t.addfile(ok, io.BytesIO(b"ok"))
)";

// Bit 0x800 of the general purpose flags is zip's UTF-8 name flag; names are written as raw bytes
// so the test compares them exactly.
const char* const PythonReadZipNames = R"(
import sys, zipfile
for info in zipfile.ZipFile(sys.argv[1]).infolist():
    sys.stdout.buffer.write(info.filename.encode("utf-8") + (b" utf8\n" if info.flag_bits & 0x800 else b"\n"))
)";

class ConvertFieldArchives : public ::testing::Test {
protected:
    // Runs in the temporary folder, so relative names in the rows resolve there.
    ProcessResult Sh(const std::string& command) { return RunProcess("/bin/sh", {"-c", command}, dir.Path()); }

    // A zero status from `command -v` means the program is on the PATH.
    bool Have(const std::string& program) { return Sh("command -v " + program + " >/dev/null").status == 0; }

    std::map<std::string, std::string> Unpacked(const std::string& archive) {
        // Each call unpacks into a new numbered folder, so a second call in one test never mixes
        // with an earlier result.
        const fs::path out = dir / ("unpacked-" + std::to_string(++unpacks));
        const auto result = RunProcess(MIVRA_EXTRACT_TOOL, {archive, out.string()}, dir.Path());
        EXPECT_EQ(result.status, 0) << result.err;
        // If extraction made no folder, an empty map is returned so the comparison with the
        // expected tree fails instead of throwing.
        return fs::exists(out) ? Snapshot(out) : std::map<std::string, std::string>();
    }

    TempDir dir;
    int unpacks = 0;
};

} // namespace

TEST_F(ConvertFieldArchives, ReadAsTheirMakersMeantThem) {
    // 200 bytes is longer than the 100-byte ustar name field, so GNU tar must write its long-name
    // records.
    const std::string longName(200, 'n');
    const std::vector<Row> rows = {
        {"GNU tar sparse members: holes are zero bytes, sizes kept",
         {"tar"},
         "mkdir sp && truncate -s 1000 sp/allhole && printf head > sp/mixed && truncate -s 70000 sp/mixed && "
         "printf tail >> sp/mixed && tar --sparse --format=gnu -cf in.tar -C sp allhole mixed",
         {"in.tar", "out.mivm"},
         0,
         "",
         {{"allhole", std::string(1000, '\0')}, {"mixed", "head" + std::string(70000 - 4, '\0') + "tail"}}},
        {"GNU tar long names",
         {"tar"},
         "mkdir -p ln/" + longName + " && printf deep > ln/" + longName + "/" + longName + " && tar --format=gnu -cf in.tar -C ln .",
         {"in.tar", "out.mivm"},
         0,
         "",
         {{longName, "<dir>"}, {longName + "/" + longName, "deep"}}},
        {"zip -y keeps links: refused",
         {"zip"},
         "mkdir -p z/dir && printf hi > z/dir/f.txt && ln -s dir/f.txt z/link && cd z && zip -qry ../in.zip .",
         {"in.zip", "out.mivm"},
         2,
         "in.zip: link: a symbolic link cannot be stored in a .mivm archive",
         {}},
        {"zip -y links left out; MS-DOS folders stay folders",
         {"zip"},
         "mkdir -p z/dir && printf hi > z/dir/f.txt && ln -s dir/f.txt z/link && cd z && zip -qry ../in.zip .",
         {"--skip-unsupported", "in.zip", "out.mivm"},
         0,
         "warning: link: left out: a symbolic link",
         {{"dir", "<dir>"}, {"dir/f.txt", "hi"}}},
        {"bytes in front of a zip, as a self-extracting one has",
         {"zip"},
         "mkdir -p z && printf hi > z/f.txt && cd z && zip -qr ../plain.zip . && cd .. && "
         "(head -c 4096 /dev/zero | tr '\\0' 'S'; cat plain.zip) > in.zip",
         {"in.zip", "out.mivm"},
         0,
         "",
         {{"f.txt", "hi"}}},
        {"a flipped byte fails the member with the reader's reason",
         {"python3"},
         std::string("python3 -c '") + PythonCrc + "'",
         {"in.zip", "out.mivm"},
         2,
         "cannot read a.txt from in.zip: ZIP bad CRC",
         {}},
        {"a flipped byte is no unsupported entry: never left out quietly",
         {"python3"},
         std::string("python3 -c '") + PythonCrc + "'",
         {"--skip-unsupported", "in.zip", "out.mivm"},
         2,
         "cannot read a.txt from in.zip: ZIP bad CRC",
         {}},
        {"a path of 300,000 parts is refused, not a crash",
         {"python3"},
         std::string("python3 -c '") + PythonDeep + "'",
         {"in.tar", "out.mivm"},
         2,
         ": a path deeper than 1024 levels cannot be stored in a .mivm archive",
         {}},
        {"a path of 300,000 parts is left out on request",
         {"python3"},
         std::string("python3 -c '") + PythonDeep + "'",
         {"--skip-unsupported", "in.tar", "out.mivm"},
         0,
         "left out: a path deeper than 1024 levels",
         {{"ok.txt", "ok"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        bool missing = false;
        // All needed programs are checked, so every missing one is reported, not only the first.
        for (const auto& program : row.needs) {
            if (!Have(program)) {
                std::cout << "[  SKIPPED ] " << row.name << ": " << program << " is missing\n";
                missing = true;
            }
        }
        if (missing) continue;
        // zip adds to an existing in.zip rather than replacing it, and an old out.mivm would
        // defeat the check that a failed run writes none, so each row starts from these names
        // removed.
        Sh("rm -rf sp ln z in.* plain.zip out.mivm");
        const auto made = Sh(row.make);
        // An ASSERT here ends the whole test, since a row that cannot make its input leaves
        // nothing to compare.
        ASSERT_EQ(made.status, 0) << made.err;
        const auto converted = RunProcess(MIVRA_CONVERT_TOOL, row.arguments, dir.Path());
        // Output is cut to 2000 characters because the deep path could make a very long message.
        EXPECT_EQ(converted.status, row.status) << converted.err.substr(0, 2000);
        if (row.error.empty()) {
            EXPECT_EQ(converted.err, "");
        } else {
            EXPECT_NE(converted.err.find(row.error), std::string::npos) << converted.err.substr(0, 2000);
        }
        // Holds for every row: even the 300,000-part path must yield under 4096 bytes of messages.
        EXPECT_LT(converted.err.size(), 4096u) << "a deep name is shortened in messages";
        if (row.status == 0) {
            // For the sparse row, mixed is "head", then zeros up to 70000, then "tail": 4 + 69996
            // + 4 = 70004 bytes.
            EXPECT_EQ(Unpacked("out.mivm"), row.tree);
        } else {
            EXPECT_FALSE(fs::exists(dir / "out.mivm"));
        }
    }
}

TEST_F(ConvertFieldArchives, ZipOutputFlagsUtf8Names) {
    if (!Have("python3")) GTEST_SKIP() << "python3 is missing";
    // The first name holds bytes above 0x7F, the second is plain ASCII, so only the first may
    // carry the UTF-8 flag.
    WriteFile(dir / "src" / "h\xc3\xa9llo.txt", "x");
    WriteFile(dir / "src" / "plain.txt", "y");
    ASSERT_EQ(RunProcess(MIVRA_CREATE_TOOL, {"src", "a.mivm", "n", "1.2.3.4-beta"}, dir.Path()).status, 0);
    const auto converted = RunProcess(MIVRA_CONVERT_TOOL, {"a.mivm", "out.zip"}, dir.Path());
    ASSERT_EQ(converted.status, 0) << converted.err;
    const auto names = Sh(std::string("python3 -c '") + PythonReadZipNames + "' out.zip");
    ASSERT_EQ(names.status, 0) << names.err;
    // The zip lists its members in byte order of their names, which puts the first name ahead of
    // plain.txt.
    EXPECT_EQ(names.out, "h\xc3\xa9llo.txt utf8\nplain.txt\n");
}
