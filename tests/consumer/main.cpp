// Packs a small tree into memory with the installed library, unpacks it into another directory
// and compares every byte: status 0 only when the round trip gave back what went in.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <mivra/archive/MivraArchiveCreate.hpp>
#include <mivra/archive/MivraArchiveExtract.hpp>
#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>
#include <mivra/framework/streams/MemoryStream.hpp>

using namespace Orvane::Framework::Filesystem;
using namespace Orvane::Framework::Streams;
using namespace Orvane::MivraLang;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; binary mode keeps every byte value exactly as written.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Prints to stderr and returns 1, so a check can report and set the exit status in one assignment.
// Later checks still run and may print more.
int Fail(const std::string& what) {
    std::fprintf(stderr, "mivra_consumer: %s\n", what.c_str());
    return 1;
}

} // namespace

int main() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable string
    // that is then read back as the work directory.
    std::string pattern = (fs::temp_directory_path() / "mivra-consumer-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return Fail("cannot create a temporary directory");
    const fs::path work = pattern;
    const fs::path source = work / "source";
    const fs::path target = work / "target";

    // Zero bytes and every other byte value, in a nested directory and at the root.
    std::string binary;
    // Because 7 and 256 share no factor, every 256 consecutive values of i give all byte values,
    // starting with zero at i = 0.
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i * 7 % 256);
    const std::map<std::string, std::string> files = {
        {"top.txt", "at the root\n"},
        {"nested/deeper/data.bin", binary},
        {"nested/empty", ""},
    };
    for (const auto& [path, bytes] : files) {
        fs::create_directories((source / path).parent_path());
        // The empty entry is written too, so an empty regular file must also survive the round
        // trip.
        std::ofstream(source / path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    int status = 0;
    try {
        LocalFilesystem host;
        SubdirFilesystem from(&host, VFSPath(source.string()), false);
        MemoryStream archive(true);
        MivraArchiveCreate(&from, &archive, "consumer", OVMVersion(1, 2, 3, 4, OVMVersionStage::Beta), "round trip", "");

        // Extraction has to read the archive from its first byte, so the stream is rewound after
        // being written.
        archive.Seek(0, SeekOrigin::Begin);
        SubdirFilesystem to(&host, VFSPath(target.string()), false);
        const auto [nameAndVersion, info] = MivraArchiveExtract(&archive, &to);

        if (nameAndVersion.first != "consumer") status = Fail("name read back as " + nameAndVersion.first);
        if (nameAndVersion.second.ToString() != "1.2.3.4-beta") status = Fail("version read back as " + nameAndVersion.second.ToString());
        if (info != "round trip") status = Fail("info read back as " + info);
        for (const auto& [path, bytes] : files) {
            // A missing file and differing contents are reported separately.
            if (!fs::is_regular_file(target / path)) {
                status = Fail(path + " was not extracted");
            } else if (ReadFile(target / path) != bytes) {
                status = Fail(path + " differs after the round trip");
            }
        }
    } catch (const std::exception& e) {
        status = Fail(e.what());
    }
    // This runs on every path after mkdtemp, including after a caught exception, so the temporary
    // tree is removed before exiting.
    fs::remove_all(work);
    if (status == 0) std::printf("mivra_consumer: round trip of %zu files ok\n", files.size());
    return status;
}
