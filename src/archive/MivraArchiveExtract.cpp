#include <mivra/archive/MivraArchiveExtract.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <mivra/framework/filesystem/FileError.hpp>

#include <mivra/archive/OVMImageReader.hpp>
#include <mivra/archive/OVMTreeReader.hpp>
#include <mivra/archive/LandingPath.hpp>

namespace Orvane::MivraLang {

using Framework::Filesystem::FileError;
using Framework::Filesystem::VFS;
using Framework::Filesystem::VFSPath;
using Framework::Streams::Stream;

namespace {


/// "/__resdir_tmp/<index>", built from its two parts: two of these are made per file.
VFSPath ResourcePath(uint32_t index) {
    return VFSPath(std::vector<std::string>{std::string(ScratchDirectoryName), std::to_string(index)});
}

/// Runs one host operation on a file of the target; a host failure comes out as a `FileError`
/// naming the file as it lands below the target, whatever bytes its name holds. Archive errors
/// (`VMException`) are not host failures and pass unchanged. The name is rendered only on a
/// failure: every file of an archive passes through here.
template <typename Operation>
void OnFile(const VFSPath& path, Operation&& operation, const char* action, int64_t resource = -1) {
    try {
        operation();
    } catch (const FileError&) {
        throw;
    } catch (const std::system_error& e) {
        const std::string name = LandingPath(path);
        const std::string what = resource >= 0 ? MoveResourceAction(static_cast<uint32_t>(resource)) : action;
        throw FileError(what, name.empty() ? "." : name, e.code());
    }
}

/// Handles the payload sections of one extraction: resources go to the scratch directory,
/// the tree creates directories and moves each resource into place.
class PayloadExtractor : public ArchivePayloadHandler, public OVMTreeVisitor {
public:
    PayloadExtractor(OVMImageReader& image, VFS& target) : reader(image), vfs(target) {}

    void Resource(OVMImageReader&, uint32_t size) override { ExtractResource(size); }
    void Tree(OVMImageReader&, uint32_t size) override { ReadArchiveTree(reader, size, *this); }

    void Directory(const VFSPath& path) override {
        OnFile(path, [&] { vfs.CreateDirectory(path); }, CreateDirectoryAction);
    }

    void File(const VFSPath& path, uint32_t resource) override {
        OnFile(path, [&] { vfs.MoveFile(ResourcePath(resource), path); }, nullptr, resource);
    }

    /// A last resource that came up short means the archive was cut: never a success.
    void FinishResources() {
        if (missingBytes != 0) reader.ThrowEndOfFile(missingBytes);
    }

private:
    void ExtractResource(uint32_t size) {
        const VFSPath path = ResourcePath(resourceCounter);
        std::unique_ptr<Stream> out;
        // Checked before any byte: an empty resource writes none, and its file must exist all
        // the same before the tree moves it into place.
        OnFile(path, [&] {
            out = vfs.OpenFile(path, "wb");
            if (out->CanWrite()) return;
            out->Close();  // a host stream reports why it could not open
            throw std::system_error(std::make_error_code(std::errc::io_error));
        }, CreateResourceAction);
        Stream& archive = reader.GetStream();
        uint8_t buffer[Stream::BlockPieceSize];
        uint32_t copied = 0;
        // A resource cut short by the end of the archive keeps what was there; the next
        // section header reports the end of the file, or `FinishResources` when none follows.
        for (;;) {
            const size_t chunk = std::min<uint32_t>(size - copied, sizeof buffer);
            const size_t n = archive.Read(buffer, chunk);
            if (n == 0) break;
            OnFile(path, [&] { out->WriteBlock(buffer, n); }, "cannot write");
            copied += static_cast<uint32_t>(n);
        }
        // A resource is only done once its bytes are known to be on disk.
        OnFile(path, [&] { out->Close(); }, "cannot write");
        ++resourceCounter;
        missingBytes = size - copied;
    }

    OVMImageReader& reader;
    VFS& vfs;
    uint32_t resourceCounter = 0;
    /// Bytes the latest resource lacked; only a resource that ends the archive can lack any
    /// without the next section header failing.
    uint32_t missingBytes = 0;
};

} // namespace

std::string MoveResourceAction(uint32_t resource) { return "cannot move resource " + std::to_string(resource) + " to"; }

ArchiveSummary MivraArchiveExtract(Stream* stream, VFS* vfs) {
    OVMImageReader reader(*stream);
    reader.ReadHeader();
    const VFSPath scratch(std::vector<std::string>{std::string(ScratchDirectoryName)});
    OnFile(scratch, [&] { vfs->CreateDirectory(scratch); }, CreateDirectoryAction);
    PayloadExtractor payloads(reader, *vfs);
    ReadArchivePayload(reader, payloads);
    payloads.FinishResources();
    OnFile(scratch, [&] { vfs->DeleteDirectoryRecurse(scratch); }, "cannot remove");
    return {{reader.Name(), reader.ImageVersion()}, reader.Info()};
}

} // namespace Orvane::MivraLang
