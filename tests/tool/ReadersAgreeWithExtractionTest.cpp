// list, cat and convert against a real extraction of many small generated archives whose names
// clash in every way the landing rules know: each reader must tell the tree extraction leaves,
// or fail with the extraction's status and message.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "support/ArchiveBuilder.hpp"
#include "support/Files.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

/// Names that resolve, merge, climb, look absolute or like drives, land in the scratch
/// directory or on a resource waiting there, hold nothing at all, a zero byte, or more than a
/// host directory entry can.
const std::vector<std::string> NamePool = {
    "a", "b", "a", "a/b", "/a", ".", "..", "../a", "./b", "a/..", "C:", "C:/a", "__resdir_tmp",
    "__resdir_tmp/0", "__resdir_tmp/1", "__resdir_tmp/x", "", "//", "b/a/", "0", std::string("z\0z", 3),
    std::string(256, 'L'), "b/" + std::string(255, 'L'),
};

struct Generated {
    Bytes image;
    std::string description;
};

/// A random tree of at most three levels below the root, entries naming strings of the pool
/// and resources 0 to 4 (of which two to four exist, sometimes after the tree).
Generated Generate(std::mt19937& random) {
    const auto pick = [&](uint32_t below) { return static_cast<uint32_t>(random() % below); };
    std::ostringstream description;
    std::vector<std::pair<uint32_t, Bytes>> rootChildren;
    // At most three levels: plain recursion is safe here.
    const auto makeEntry = [&](int depth, auto& self) -> Bytes {
        const uint32_t kind = pick(10);
        if (depth >= 3 || kind < 5) {
            const uint32_t resource = pick(5);
            description << " f" << resource;
            return FileEntry(resource);
        }
        if (kind == 9) {
            description << " ?";
            return Bytes{2};
        }
        std::vector<std::pair<uint32_t, Bytes>> children;
        const uint32_t count = pick(4);
        description << " {";
        for (uint32_t c = 0; c < count; ++c) {
            // Half the names plain, so that many trees unpack and their shapes are compared.
            const uint32_t name = pick(2) == 0 ? pick(5) : pick(static_cast<uint32_t>(NamePool.size()));
            description << " '" << NamePool[name] << "':";
            children.emplace_back(name, self(depth + 1, self));
        }
        description << " }";
        return DirectoryEntry(children);
    };
    const Bytes root = pick(20) == 0 ? FileEntry(0) : makeEntry(0, makeEntry);
    const uint32_t resources = 2 + pick(3);
    const bool resourcesAfterTree = pick(4) == 0;
    std::vector<Section> sections{StringsSection(NamePool)};
    std::vector<Section> payloads;
    for (uint32_t r = 0; r < resources; ++r) payloads.push_back(ResourceSection("content of " + std::to_string(r)));
    if (!resourcesAfterTree) sections.insert(sections.end(), payloads.begin(), payloads.end());
    sections.push_back(TreeSection(root));
    if (resourcesAfterTree) sections.insert(sections.end(), payloads.begin(), payloads.end());
    description << " with " << resources << " resources" << (resourcesAfterTree ? " after the tree" : "");
    Bytes image = Image(sections);
    // Now and then the archive is cut, inside a resource or the tree.
    if (pick(8) == 0) {
        image.resize(image.size() - 1 - pick(static_cast<uint32_t>(std::min<size_t>(image.size() - 1, 40))));
        description << ", cut to " << image.size() << " bytes";
    }
    return {image, description.str()};
}

/// What comes after the tool's own name in its failure message.
std::string Reason(const ProcessResult& result) {
    const size_t colon = result.err.find(": ");
    return colon == std::string::npos ? result.err : result.err.substr(colon + 2);
}

/// The entry lines of a listing, as "path/" or "path\tsize", sorted.
std::vector<std::string> ListedEntries(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out.substr(out.find("\n\n") + 2));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> SnapshotEntries(const std::map<std::string, std::string>& tree) {
    std::vector<std::string> lines;
    for (const auto& [path, content] : tree) {
        lines.push_back(content == "<dir>" ? path + "/" : path + "\t" + std::to_string(content.size()));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

TEST(ReadersAgreeWithExtraction, GeneratedArchivesWithClashingNames) {
    std::mt19937 random(2026);
    TempDir dir;
    // cat reading a.mivm from a real pipe, which cannot seek.
    const auto Piped = [&](const std::vector<std::string>& paths) {
        std::string command = "cat a.mivm | \"" MIVRA_CAT_TOOL "\" -";
        for (const auto& path : paths) command += " '" + path + "'";
        return RunProcess("/bin/sh", {"-c", command}, dir.Path());
    };
    int failing = 0;
    for (int round = 0; round < 150; ++round) {
        const Generated archive = Generate(random);
        SCOPED_TRACE("archive " + std::to_string(round) + ":" + archive.description);
        fs::remove_all(dir / "out");
        fs::remove_all(dir / "back");
        fs::remove(dir / "out.tar");
        WriteFile(dir / "a.mivm", archive.image);

        const auto extracted = RunProcess(MIVRA_EXTRACT_TOOL, {"a.mivm", "out"}, dir.Path());
        ASSERT_TRUE(extracted.status == 0 || extracted.status == 2) << extracted.err;
        const auto listed = RunProcess(MIVRA_LIST_TOOL, {"a.mivm"}, dir.Path());
        const auto converted = RunProcess(MIVRA_CONVERT_TOOL, {"a.mivm", "out.tar"}, dir.Path());

        if (extracted.status != 0) {
            ++failing;
            const auto catted = RunProcess(MIVRA_CAT_TOOL, {"a.mivm", "a"}, dir.Path());
            // Through a pipe the resources wait in a spool file: the same answers either way.
            const auto piped = Piped({"a"});
            for (const auto* reader : {&listed, &converted, &catted}) {
                EXPECT_EQ(reader->status, 2) << reader->err;
                EXPECT_EQ(Reason(*reader), Reason(extracted));
            }
            // A pipe has no length: the end-of-file message cannot give the offset there.
            const auto withoutOffset = [](const std::string& reason) { return reason.substr(0, reason.find(", offset=")); };
            EXPECT_EQ(piped.status, 2) << piped.err;
            EXPECT_EQ(withoutOffset(Reason(piped)), withoutOffset(Reason(extracted)));
            EXPECT_EQ(listed.out, "") << "nothing is listed before the failure";
            EXPECT_FALSE(fs::exists(dir / "out.tar"));
            continue;
        }

        const auto tree = Snapshot(dir / "out");
        ASSERT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(ListedEntries(listed.out), SnapshotEntries(tree));

        std::vector<std::string> files{"a.mivm"};
        std::string expected;
        for (const auto& [path, content] : tree) {
            if (content == "<dir>") continue;
            files.push_back(path);
            expected += content;
        }
        if (files.size() > 1) {
            const auto catted = RunProcess(MIVRA_CAT_TOOL, files, dir.Path());
            EXPECT_EQ(catted.status, 0) << catted.err;
            EXPECT_EQ(catted.out, expected);
            const auto piped = Piped(std::vector<std::string>(files.begin() + 1, files.end()));
            EXPECT_EQ(piped.status, 0) << piped.err;
            EXPECT_EQ(piped.out, expected);
        }

        ASSERT_EQ(converted.status, 0) << converted.err;
        const auto back = RunProcess(MIVRA_CONVERT_TOOL, {"out.tar", "back.mivm"}, dir.Path());
        ASSERT_EQ(back.status, 0) << back.err;
        const auto reextracted = RunProcess(MIVRA_EXTRACT_TOOL, {"back.mivm", "back"}, dir.Path());
        ASSERT_EQ(reextracted.status, 0) << reextracted.err;
        EXPECT_EQ(Snapshot(dir / "back"), tree);
    }
    // The generator must reach both sides of the rules to prove anything.
    EXPECT_GT(failing, 20) << "of 150";
    EXPECT_LT(failing, 130) << "of 150";
}
