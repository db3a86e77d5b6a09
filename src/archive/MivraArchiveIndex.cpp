#include <mivra/archive/MivraArchiveIndex.hpp>

#include <mivra/archive/MivraArchiveList.hpp>
#include <mivra/archive/LandingPath.hpp>
#include <mivra/archive/OVMFormat.hpp>
#include <mivra/archive/OVMTreeReader.hpp>
#include <mivra/archive/VMException.hpp>

namespace Orvane::MivraLang {

using Framework::Filesystem::VFSPath;
using Framework::Streams::Stream;

namespace {

constexpr std::string_view ScratchName = ScratchDirectoryName;

bool InScratch(const std::string& path) {
    return path.compare(0, ScratchName.size(), ScratchName) == 0 &&
           (path.size() == ScratchName.size() || path[ScratchName.size()] == '/');
}

/// Follows the extraction's filesystem calls on a model of the target: which paths are
/// directories, which are files holding which resource.
class LandingVisitor : public OVMTreeVisitor {
public:
    explicit LandingVisitor(ArchiveIndex& target) : index(target) {}

    bool HandleSection(OVMImageReader& reader, const OVMSectionHeader& section, const ResourceStore& store) {
        if (section.Is("RESO")) {
            index.resources.push_back(store(reader, section.size));
            claimed.push_back(false);
            return true;
        }
        if (section.Is("ARCV")) {
            ReadArchiveTree(reader, section.size, *this);
            return true;
        }
        return false;
    }

    void Directory(const VFSPath& path) override {
        const std::string landing = Landing(path);
        // The extraction creates every missing parent, then the directory itself.
        for (size_t slash = landing.find('/'); slash != std::string::npos; slash = landing.find('/', slash + 1)) {
            MakeDirectory(landing.substr(0, slash), landing);
        }
        if (!landing.empty()) MakeDirectory(landing, landing);
    }

    void File(const VFSPath& path, uint32_t resource) override {
        const std::string landing = Landing(path);
        if (landing.empty()) throw VMException("File entry names the root of the tree.");
        if (resource >= claimed.size()) {
            throw VMException("File entry " + landing + " names resource " + std::to_string(resource) + ", which does not exist.");
        }
        if (claimed[resource]) {
            throw VMException("File entry " + landing + " names resource " + std::to_string(resource) +
                              ", which an earlier entry took.");
        }
        claimed[resource] = true;
        if (landing == ScratchName) throw VMException("File entry " + landing + " lands on a directory.");
        if (InScratch(landing)) return;  // removed with the scratch directory at the end

        const size_t slash = landing.rfind('/');
        if (slash != std::string::npos) {
            const auto parent = positions.find(landing.substr(0, slash));
            if (parent == positions.end() || !index.entries[parent->second].directory) {
                throw VMException("File entry " + landing + " has no directory to land in.");
            }
        }
        const auto [found, added] = positions.try_emplace(landing, index.entries.size());
        if (added) {
            index.entries.push_back({landing, false, resource});
            return;
        }
        IndexedEntry& existing = index.entries[found->second];
        if (existing.directory) throw VMException("File entry " + landing + " lands on a directory.");
        existing.resource = resource;  // the move replaces the file that was there
    }

private:
    static std::string Landing(const VFSPath& path) {
        std::string landing = LandingPath(path);
        // The host refuses such a name, and the extraction with it.
        if (landing.find('\0') != std::string::npos) {
            throw VMException("Entry name holds a zero byte: " + landing.substr(0, landing.find('\0')));
        }
        return landing;
    }

    void MakeDirectory(const std::string& path, const std::string& entry) {
        if (InScratch(path)) return;  // the scratch directory exists and goes at the end
        const auto [found, added] = positions.try_emplace(path, index.entries.size());
        if (added) {
            index.entries.push_back({path, true, 0});
        } else if (!index.entries[found->second].directory) {
            throw VMException("Directory entry " + entry + " lands on the file " + path + ".");
        }
    }

    ArchiveIndex& index;
    std::vector<bool> claimed;
    std::unordered_map<std::string, size_t> positions;
};

ResourceLocation SeekPast(OVMImageReader& reader, uint32_t size) {
    Stream& stream = reader.GetStream();
    const int64_t offset = stream.CanSeek() ? stream.GetPosition() : -1;
    reader.SkipPayload(size);
    return {offset, size};
}

} // namespace

const IndexedEntry* ArchiveIndex::Find(const std::string& path) const {
    const auto found = positions.find(path);
    return found == positions.end() ? nullptr : &entries[found->second];
}

void ArchiveIndex::BuildLookup() {
    positions.clear();
    for (size_t i = 0; i < entries.size(); ++i) positions.emplace(entries[i].path, i);
}

ArchiveIndex MivraArchiveIndex(Stream* stream, const ResourceStore& store) {
    OVMImageReader reader(*stream);
    reader.ReadHeader();
    ArchiveIndex index;
    {
        LandingVisitor visitor(index);
        const ResourceStore& resources = store ? store : ResourceStore(SeekPast);
        reader.ReadSections([&](const OVMSectionHeader& section) { return visitor.HandleSection(reader, section, resources); });
    }
    index.summary = {{reader.Name(), reader.ImageVersion()}, reader.Info()};
    index.BuildLookup();
    return index;
}

}  // namespace Orvane::MivraLang
