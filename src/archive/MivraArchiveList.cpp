/*
 * Lists an archive image's directories and files with their sizes, without reading file contents.
 * The image reader walks every section. A listing visitor records each RESO section's size in
 * order, and receives paths from the tree reader when the ARCV section arrives. The result joins
 * the image name, version and info text with the entries in tree order.
 */
#include <mivra/archive/MivraArchiveList.hpp>

#include <mivra/archive/OVMImageReader.hpp>
#include <mivra/archive/LandingPath.hpp>
#include <mivra/archive/OVMTreeReader.hpp>
#include <mivra/archive/VMException.hpp>

namespace Orvane::MivraLang {

using Framework::Filesystem::VFSPath;
using Framework::Streams::Stream;

namespace {

class ListingVisitor : public OVMTreeVisitor {
public:
    explicit ListingVisitor(std::vector<ArchiveEntry>& out) : entries(out) {}

    // Returning false makes the image reader skip the payload. A resource's index is its position
    // among the RESO sections, so a file can name only resources that come before the ARCV
    // section.
    bool HandleSection(OVMImageReader& reader, const OVMSectionHeader& section) {
        if (section.Is("RESO")) {
            resourceSizes.push_back(section.size);
            claimed.push_back(false);
            reader.SkipPayload(section.size);
            return true;
        }
        if (section.Is("ARCV")) {
            ReadArchiveTree(reader, section.size, *this);
            return true;
        }
        return false;
    }

    void Directory(const VFSPath& path) override { entries.push_back({LandingPath(path), true, 0}); }

    // With two RESO sections read, index 2 throws and index 1 may be taken by one file only. The
    // flag in `claimed` rejects a second file naming it.
    void File(const VFSPath& path, uint32_t resource) override {
        if (LandingPath(path).empty()) throw VMException("File entry names the root of the tree.");
        if (resource >= resourceSizes.size()) {
            throw VMException("File entry " + LandingPath(path) + " names resource " + std::to_string(resource) +
                              ", which does not exist.");
        }
        // `claimed` runs parallel to `resourceSizes`, one flag per RESO section.
        if (claimed[resource]) {
            throw VMException("File entry " + LandingPath(path) + " names resource " + std::to_string(resource) +
                              ", which an earlier entry took.");
        }
        claimed[resource] = true;
        entries.push_back({LandingPath(path), false, resourceSizes[resource]});
    }

private:
    std::vector<ArchiveEntry>& entries;
    std::vector<uint32_t> resourceSizes;
    std::vector<bool> claimed;
};

} // namespace

ArchiveListing MivraArchiveList(Stream* stream) {
    OVMImageReader reader(*stream);
    reader.ReadHeader();
    std::vector<ArchiveEntry> entries;
    ListingVisitor visitor(entries);
    reader.ReadSections([&](const OVMSectionHeader& section) { return visitor.HandleSection(reader, section); });
    return {{{reader.Name(), reader.ImageVersion()}, reader.Info()}, std::move(entries)};
}

} // namespace Orvane::MivraLang
