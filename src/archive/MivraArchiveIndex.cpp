#include <mivra/archive/MivraArchiveIndex.hpp>

#include <cerrno>
#include <algorithm>
#include <functional>
#include <memory>
#include <system_error>

#include <mivra/archive/MivraArchiveExtract.hpp>
#include <mivra/archive/OVMTreeReader.hpp>
#include <mivra/archive/VMException.hpp>
#include <mivra/framework/filesystem/FileError.hpp>

namespace Orvane::MivraLang {

using Framework::Filesystem::FileError;
using Framework::Streams::Stream;

namespace {

enum class Kind : uint8_t { Directory, File, Gone };

/// Part ids of the two names that are not names: they move along the path instead.
constexpr uint32_t DotPart = 0;
constexpr uint32_t DotDotPart = 1;
constexpr uint32_t NoPart = UINT32_MAX;

/// The longest name a host directory entry can have; a longer one cannot land anywhere.
constexpr size_t HostNameMax = 255;
/// The shortest landing path the host refuses whatever the target: with at least one byte of
/// target and a "/" before it, the host path reaches the host's limit of 4096 bytes (PATH_MAX,
/// its terminating zero included). Such a path is also what bounds the tree an index can
/// be asked to build: a name of many parts used at every level cannot stack up past it.
constexpr size_t LandingPathMax = 4095;

constexpr uint8_t HoldsZeroByte = 1;
constexpr uint8_t TooLong = 2;

uint64_t Mix(uint64_t value) {
    // A 64-bit finaliser: ids that differ in one bit land far apart.
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return value;
}

uint64_t ChildKey(NodeId parent, uint32_t part) { return Mix((uint64_t{parent} << 32) | part); }

/// An open-addressing set of 32-bit ids, each stored with its key's hash; what an id's key is
/// stays with the caller, who answers equality. Stale ids (whose key changed) never match and
/// cost one slot each.
class IdTable {
public:
    template <typename Matches>
    uint32_t Find(uint64_t hash, Matches&& matches) const {
        if (slots.empty()) return UINT32_MAX;
        const size_t mask = slots.size() - 1;
        const uint32_t tag = static_cast<uint32_t>(hash);
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (slot.id == UINT32_MAX) return UINT32_MAX;
            if (slot.tag == tag && matches(slot.id)) return slot.id;
        }
    }

    void Insert(uint32_t id, uint64_t hash) {
        if ((used + 1) * 4 > slots.size() * 3) Grow();
        Place({id, static_cast<uint32_t>(hash)}, hash);
        ++used;
    }

    /// Empties the table and keeps its slots, for ids to be inserted anew.
    void Empty() {
        std::fill(slots.begin(), slots.end(), Slot{});
        used = 0;
    }

private:
    struct Slot {
        uint32_t id = UINT32_MAX;
        uint32_t tag = 0;  // the low half of the key's hash
    };

    void Place(Slot slot, uint64_t hash) {
        const size_t mask = slots.size() - 1;
        size_t i = hash & mask;
        while (slots[i].id != UINT32_MAX) i = (i + 1) & mask;
        slots[i] = slot;
    }

    void Grow() {
        std::vector<Slot> old = std::move(slots);
        slots.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        // Only the low half of a hash is kept; the table's sizes never need more bits than
        // that to place a slot (ids are 32-bit, so there are never more than 2^32 of them).
        for (const Slot& slot : old) {
            if (slot.id != UINT32_MAX) Place(slot, slot.tag);
        }
    }

    std::vector<Slot> slots;
    size_t used = 0;
};

struct Node {
    NodeId parent = 0;
    NodeId firstChild = NoNode;
    NodeId nextSibling = NoNode;
    uint32_t name = NoPart;
    uint32_t resource = 0;
    /// While the index is built: where the node was last placed in the list of placements,
    /// and how many children it holds now.
    uint32_t placedAt = 0;
    uint32_t childCount = 0;
    Kind kind = Kind::Directory;
};

/// Nodes in fixed blocks: growing never copies them all, so the peak is the size, not twice
/// or three times it.
class NodeStore {
public:
    Node& operator[](size_t id) { return blocks[id / BlockSize][id % BlockSize]; }
    const Node& operator[](size_t id) const { return blocks[id / BlockSize][id % BlockSize]; }
    size_t size() const { return count; }

    void push_back(const Node& node) {
        if (count == blocks.size() * BlockSize) blocks.push_back(std::make_unique<Node[]>(BlockSize));
        (*this)[count++] = node;
    }

    /// Keeps the first `size` nodes.
    void resize(size_t size) {
        count = size;
        blocks.resize((size + BlockSize - 1) / BlockSize);
    }

private:
    static constexpr size_t BlockSize = 4096;
    std::vector<std::unique_ptr<Node[]>> blocks;
    size_t count = 0;
};

/// The node after `node` in tree order, or NoNode: down to the first child, else on to the
/// next sibling of the nearest ancestor that has one. No stack, so any depth costs nothing.
NodeId NextInTree(const NodeStore& nodes, NodeId node) {
    if (nodes[node].firstChild != NoNode) return nodes[node].firstChild;
    while (node != ArchiveIndex::Root && nodes[node].nextSibling == NoNode) node = nodes[node].parent;
    return node == ArchiveIndex::Root ? NoNode : nodes[node].nextSibling;
}

} // namespace

/// The node table, the names and the lookups of one index.
struct ArchiveIndex::Data {

    ArchiveSummary summary{{"", OVMVersion(0, 0, 0, 0, OVMVersionStage::Dev)}, ""};
    std::vector<ResourceLocation> resources;
    NodeStore nodes;

    /// Every distinct name part once, back to back; part p is bytes [partStart[p], partStart[p+1]).
    std::string partBytes;
    std::vector<uint64_t> partStart{0};
    std::vector<uint8_t> partFlags;
    IdTable partLookup;
    IdTable childLookup;

    std::string_view PartName(uint32_t part) const {
        if (part == NoPart) return {};
        return std::string_view(partBytes).substr(partStart[part], partStart[part + 1] - partStart[part]);
    }

    uint32_t FindPart(std::string_view name) const {
        return partLookup.Find(std::hash<std::string_view>{}(name), [&](uint32_t part) { return PartName(part) == name; });
    }

    uint32_t InternPart(std::string_view name) {
        const uint64_t hash = std::hash<std::string_view>{}(name);
        const uint32_t found = partLookup.Find(hash, [&](uint32_t part) { return PartName(part) == name; });
        if (found != NoPart) return found;
        const auto part = static_cast<uint32_t>(partFlags.size());
        partBytes.append(name);
        partStart.push_back(partBytes.size());
        uint8_t flags = 0;
        if (name.find('\0') != std::string_view::npos) flags |= HoldsZeroByte;
        if (name.size() > HostNameMax) flags |= TooLong;
        partFlags.push_back(flags);
        partLookup.Insert(part, hash);
        return part;
    }
};

/// Builds an index by following the extraction's filesystem calls on a model of the target:
/// a tree of nodes, the scratch directory and its resource files included, so that every move,
/// replacement and refusal happens as the host would make it. The path of the entry being read
/// is kept as a stack of levels holding node ids, so no entry renders or hashes a path.
class IndexBuilder : public ArchivePayloadHandler, public OVMTreeWalker {
public:
    IndexBuilder(ArchiveIndex::Data& target, const ResourceStore& resourceStore) : data(target), store(resourceStore) {
        data.InternPart(".");
        data.InternPart("..");
        data.nodes.push_back({});  // the root
        placed.push_back(ArchiveIndex::Root);
        scratchPart = data.InternPart(ScratchDirectoryName);
        scratch = AddNode(ArchiveIndex::Root, scratchPart, Kind::Directory, 0);
        path.push_back({ArchiveIndex::Root, NoPart, NoBad, false, 0});
    }

    void Resource(OVMImageReader& reader, uint32_t size) override {
        const auto number = static_cast<uint32_t>(data.resources.size());
        const uint32_t part = data.InternPart(std::to_string(number));
        const NodeId existing = FindChild(scratch, part);
        if (existing != NoNode && nodes[existing].kind == Kind::Directory) {
            Fail(CreateResourceAction, std::string(ScratchDirectoryName) + "/" + std::to_string(number), EISDIR);
        }
        data.resources.push_back(store(reader, size));
        // A resource cut by the end of the archive is an error only if nothing follows to
        // report the end first: as for the extraction, which keeps what was there.
        missingBytes = size - std::min(size, data.resources.back().size);
        // Writing the resource empties and refills a file that is there already.
        if (existing != NoNode) {
            nodes[existing].resource = number;
        } else {
            AddNode(scratch, part, Kind::File, number);
        }
    }

    /// A last resource that came up short means the archive was cut: never a success.
    void FinishResources(OVMImageReader& reader) const {
        if (missingBytes != 0) reader.ThrowEndOfFile(missingBytes);
    }

    void Tree(OVMImageReader& reader, uint32_t size) override {
        image = &reader;
        ReadArchiveTree(reader, size, *this);
    }

    void EnterName(uint32_t nameIndex) override {
        const auto [begin, count] = PartsOf(nameIndex);
        for (uint32_t i = 0; i < count; ++i) Step(partList[begin + i]);
        entered.push_back(count);
    }

    void LeaveName() override {
        for (uint32_t i = entered.back(); i > 0; --i) Unstep();
        entered.pop_back();
    }

    /// `CreateDirectory`: every missing directory of the path is made, parents first.
    void Directory() override {
        const Level& top = path.back();
        if (top.zero) Fail(CreateDirectoryAction, Rendered(), EINVAL);
        if (top.length >= LandingPathMax) Fail(CreateDirectoryAction, Rendered(), ENAMETOOLONG);
        if (top.firstBad == NoBad) return;
        const size_t bad = top.firstBad;
        if (path[bad].node != NoNode) Fail(CreateDirectoryAction, Rendered(), ENOTDIR);
        for (size_t level = bad; level < path.size(); ++level) {
            if (data.partFlags[path[level].part] & TooLong) Fail(CreateDirectoryAction, Rendered(), ENAMETOOLONG);
            path[level].node = AddNode(path[level - 1].node, path[level].part, Kind::Directory, 0);
            path[level].firstBad = NoBad;
        }
    }

    /// `MoveFile` from the scratch directory's file for `resource` to the path, as the host's
    /// rename decides: the destination's parents first, then the source, then the destination.
    void File(uint32_t resource) override {
        const std::string action = MoveResourceAction(resource);
        Level& top = path.back();
        const size_t depth = path.size() - 1;
        if (top.zero) Fail(action, Rendered(), EINVAL);
        if (top.length >= LandingPathMax) Fail(action, Rendered(), ENAMETOOLONG);
        if (depth > 0) {
            const size_t parentBad = path[depth - 1].firstBad;
            if (parentBad != NoBad) {
                if (path[parentBad].node != NoNode) Fail(action, Rendered(), ENOTDIR);
                Fail(action, Rendered(), (data.partFlags[path[parentBad].part] & TooLong) ? ENAMETOOLONG : ENOENT);
            }
        }
        const uint32_t sourcePart = data.FindPart(std::to_string(resource));
        const NodeId source = sourcePart == NoPart ? NoNode : FindChild(scratch, sourcePart);
        if (source == NoNode) Fail(action, Rendered(), ENOENT);
        if (depth > 0 && (data.partFlags[top.part] & TooLong)) Fail(action, Rendered(), ENAMETOOLONG);
        const bool movesDirectory = nodes[source].kind == Kind::Directory;
        // The source may not hold its destination, and the destination may not hold the source.
        if (movesDirectory && depth >= 3 && path[1].node == scratch && path[2].node == source) {
            Fail(action, Rendered(), EINVAL);
        }
        if (depth == 0 || (depth == 1 && top.node == scratch)) Fail(action, Rendered(), ENOTEMPTY);
        const NodeId destination = top.node;
        if (destination == source) return;  // a rename onto itself changes nothing
        if (destination != NoNode) {
            const bool onDirectory = nodes[destination].kind == Kind::Directory;
            if (!movesDirectory && onDirectory) Fail(action, Rendered(), EISDIR);
            if (movesDirectory && !onDirectory) Fail(action, Rendered(), ENOTDIR);
            if (movesDirectory && nodes[destination].childCount != 0) Fail(action, Rendered(), ENOTEMPTY);
            if (!movesDirectory) {
                // The file that is there is replaced; it keeps its place among its siblings.
                nodes[destination].resource = nodes[source].resource;
                Remove(source);
                return;
            }
            Remove(destination);
        }
        Move(source, path[depth - 1].node, top.part);
        top.node = source;
        top.firstBad = movesDirectory ? NoBad : depth;
    }

    /// Turns the model into the index: what the scratch directory holds goes with it, the
    /// rest keeps its order of ids, renumbered densely.
    void Finish() {
        const size_t count = nodes.size();
        for (size_t id = 0; id < count; ++id) {
            nodes[id].firstChild = NoNode;
            nodes[id].nextSibling = NoNode;
        }
        // Children in the order they came to be where they are: the placements backwards,
        // each put in front of its siblings.
        for (size_t event = placed.size(); event-- > 1;) {
            const NodeId node = placed[event];
            Node& placedNode = nodes[node];
            if (placedNode.placedAt != event || placedNode.kind == Kind::Gone || node == scratch) continue;
            Node& parent = nodes[placedNode.parent];
            placedNode.nextSibling = parent.firstChild;
            parent.firstChild = node;
        }
        std::vector<NodeId>().swap(placed);
        // What the root reaches stays; it is numbered in the order of the old ids, so each node
        // moves only towards the front and the table is compacted in place.
        std::vector<NodeId> renumbered(count, NoNode);
        for (NodeId node = ArchiveIndex::Root; node != NoNode; node = NextInTree(nodes, node)) renumbered[node] = 0;
        NodeId next = 0;
        for (size_t old = 0; old < count; ++old) {
            if (renumbered[old] == NoNode) continue;
            renumbered[old] = next;
            nodes[next++] = nodes[old];
        }
        nodes.resize(next);
        const auto map = [&](NodeId id) { return id == NoNode ? NoNode : renumbered[id]; };
        for (NodeId id = 0; id < next; ++id) {
            Node& node = nodes[id];
            node.parent = map(node.parent);
            node.firstChild = map(node.firstChild);
            node.nextSibling = id == ArchiveIndex::Root ? NoNode : map(node.nextSibling);
        }
        std::vector<NodeId>().swap(renumbered);
        data.childLookup.Empty();
        for (NodeId id = 1; id < next; ++id) data.childLookup.Insert(id, ChildKey(nodes[id].parent, nodes[id].name));
    }

private:
    static constexpr size_t NoBad = SIZE_MAX;

    /// One part of the collapsed path of the current entry.
    struct Level {
        /// The node the part names, or NoNode while nothing is there.
        NodeId node;
        uint32_t part;
        /// The first level, up to this one, that is not an existing directory; NoBad when all are.
        size_t firstBad;
        /// Whether a part up to this one holds a zero byte, which no host path can carry.
        bool zero;
        /// Bytes of the landing path up to this part, as `Rendered` would give it.
        size_t length;
    };

    /// What one raw part of an entered name did to the collapsed path, so leaving undoes it.
    struct RawStep {
        enum Action : uint8_t { Nothing, Pushed, Popped } action;
        Level popped;
    };

    void Step(uint32_t part) {
        if (part == DotPart || (part == DotDotPart && path.size() == 1)) {
            raw.push_back({RawStep::Nothing, {}});
        } else if (part == DotDotPart) {
            raw.push_back({RawStep::Popped, path.back()});
            path.pop_back();
        } else {
            path.push_back(Resolve(path.back(), part));
            raw.push_back({RawStep::Pushed, {}});
        }
    }

    void Unstep() {
        const RawStep step = raw.back();
        raw.pop_back();
        if (step.action == RawStep::Pushed) {
            path.pop_back();
        } else if (step.action == RawStep::Popped) {
            // The part comes back, but what it names may have been made while it was away.
            path.push_back(Resolve(path.back(), step.popped.part));
        }
    }

    Level Resolve(const Level& parent, uint32_t part) const {
        const size_t level = path.size();
        const bool parentIsDirectory = parent.firstBad == NoBad;
        const NodeId node = parentIsDirectory ? FindChild(parent.node, part) : NoNode;
        size_t firstBad = parent.firstBad;
        if (firstBad == NoBad && (node == NoNode || nodes[node].kind != Kind::Directory)) firstBad = level;
        const size_t partLength = data.partStart[part + 1] - data.partStart[part];
        return {node, part, firstBad, parent.zero || (data.partFlags[part] & HoldsZeroByte) != 0,
                parent.length + (parent.length == 0 ? 0 : 1) + partLength};
    }

    /// The parts of string `index` as joining a path with it splits them, interned once per
    /// string: (first position in `partList`, count).
    std::pair<size_t, uint32_t> PartsOf(uint32_t index) {
        if (index >= partsOf.size()) partsOf.resize(static_cast<size_t>(index) + 1, {SIZE_MAX, 0});
        if (partsOf[index].first != SIZE_MAX) return partsOf[index];
        const std::string_view name = image->Strings()[index];
        const size_t begin = partList.size();
        size_t start = 0;
        while (start < name.size()) {
            size_t end = name.find('/', start);
            if (end == std::string_view::npos) end = name.size();
            if (end > start) partList.push_back(data.InternPart(name.substr(start, end - start)));
            start = end + 1;
        }
        partsOf[index] = {begin, static_cast<uint32_t>(partList.size() - begin)};
        return partsOf[index];
    }

    NodeId FindChild(NodeId parent, uint32_t part) const {
        return data.childLookup.Find(ChildKey(parent, part), [&](NodeId id) {
            const auto& node = nodes[id];
            return node.parent == parent && node.name == part && node.kind != Kind::Gone;
        });
    }

    NodeId AddNode(NodeId parent, uint32_t part, Kind kind, uint32_t resource) {
        const auto id = static_cast<NodeId>(nodes.size());
        if (id == NoNode) throw VMException("Archive tree has more entries than an index can number.");
        nodes.push_back({parent, NoNode, NoNode, part, resource, static_cast<uint32_t>(placed.size()), 0, kind});
        placed.push_back(id);
        ++nodes[parent].childCount;
        data.childLookup.Insert(id, ChildKey(parent, part));
        return id;
    }

    void Remove(NodeId node) {
        --nodes[nodes[node].parent].childCount;
        nodes[node].kind = Kind::Gone;
    }

    /// A rename: the node and all below it now hang at (parent, part), placed now.
    void Move(NodeId node, NodeId parent, uint32_t part) {
        --nodes[nodes[node].parent].childCount;
        nodes[node].parent = parent;
        nodes[node].name = part;
        ++nodes[parent].childCount;
        nodes[node].placedAt = static_cast<uint32_t>(placed.size());
        placed.push_back(node);
        data.childLookup.Insert(node, ChildKey(parent, part));
    }

    /// The current entry's path as `LandingPath` renders it, for a failure.
    std::string Rendered() const {
        std::string text;
        for (size_t level = 1; level < path.size(); ++level) {
            if (level > 1) text += '/';
            text += data.PartName(path[level].part);
        }
        return text;
    }

    [[noreturn]] static void Fail(const std::string& action, const std::string& name, int error) {
        throw FileError(action, name.empty() ? "." : name, std::error_code(error, std::generic_category()));
    }

    ArchiveIndex::Data& data;
    NodeStore& nodes = data.nodes;
    const ResourceStore& store;
    const OVMImageReader* image = nullptr;
    uint32_t scratchPart = NoPart;
    NodeId scratch = NoNode;
    /// Bytes the latest resource lacked.
    uint32_t missingBytes = 0;

    /// Every placement of a node (creation or move), in order: a directory's children are
    /// listed in the order they came to be there.
    std::vector<NodeId> placed;

    std::vector<Level> path;
    std::vector<RawStep> raw;
    std::vector<uint32_t> entered;
    std::vector<std::pair<size_t, uint32_t>> partsOf;
    std::vector<uint32_t> partList;
};

namespace {

ResourceLocation SeekPast(OVMImageReader& reader, uint32_t size) {
    Stream& stream = reader.GetStream();
    const int64_t offset = stream.CanSeek() ? stream.GetPosition() : -1;
    reader.SkipPayload(size);
    return {offset, size};
}

} // namespace

ArchiveIndex::ArchiveIndex() : data(std::make_unique<Data>()) {}
ArchiveIndex::ArchiveIndex(ArchiveIndex&&) noexcept = default;
ArchiveIndex& ArchiveIndex::operator=(ArchiveIndex&&) noexcept = default;
ArchiveIndex::~ArchiveIndex() = default;

const ArchiveSummary& ArchiveIndex::Summary() const { return data->summary; }
const std::vector<ResourceLocation>& ArchiveIndex::Resources() const { return data->resources; }
size_t ArchiveIndex::NodeCount() const { return data->nodes.size(); }
bool ArchiveIndex::IsDirectory(NodeId node) const { return data->nodes[node].kind == Kind::Directory; }
NodeId ArchiveIndex::Parent(NodeId node) const { return data->nodes[node].parent; }
std::string_view ArchiveIndex::Name(NodeId node) const { return data->PartName(data->nodes[node].name); }
const ResourceLocation& ArchiveIndex::Content(NodeId file) const { return data->resources[data->nodes[file].resource]; }
NodeId ArchiveIndex::FirstChild(NodeId directory) const { return data->nodes[directory].firstChild; }
NodeId ArchiveIndex::NextSibling(NodeId node) const { return data->nodes[node].nextSibling; }

NodeId ArchiveIndex::Next(NodeId node) const { return NextInTree(data->nodes, node); }

NodeId ArchiveIndex::Child(NodeId directory, std::string_view name) const {
    const uint32_t part = data->FindPart(name);
    if (part == NoPart || part == DotPart || part == DotDotPart) return NoNode;
    return data->childLookup.Find(ChildKey(directory, part), [&](NodeId id) {
        return data->nodes[id].parent == directory && data->nodes[id].name == part;
    });
}

NodeId ArchiveIndex::Find(std::string_view path) const {
    NodeId node = Root;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end == start || end + 1 == path.size()) return NoNode;  // "a//b", "a/": not as rendered
        node = Child(node, path.substr(start, end - start));
        if (node == NoNode) return NoNode;
        start = end + 1;
    }
    return node;
}

std::string ArchiveIndex::Path(NodeId node) const {
    size_t length = 0;
    for (NodeId at = node; at != Root; at = Parent(at)) length += Name(at).size() + 1;
    if (length == 0) return {};
    std::string text(length - 1, '/');
    size_t end = text.size();
    for (NodeId at = node; at != Root; at = Parent(at)) {
        const std::string_view name = Name(at);
        end -= name.size();
        text.replace(end, name.size(), name);
        if (end > 0) --end;
    }
    return text;
}

void ArchiveIndex::ForEachPath(const std::function<void(NodeId, std::string_view)>& visit) const {
    std::string path;
    // (node, length of the path up to and including it) for the directories the walk is in.
    std::vector<std::pair<NodeId, size_t>> open{{Root, 0}};
    for (NodeId node = Next(Root); node != NoNode; node = Next(node)) {
        const NodeId parent = Parent(node);
        while (open.back().first != parent) open.pop_back();
        path.resize(open.back().second);
        if (!path.empty()) path += '/';
        path += Name(node);
        if (IsDirectory(node) && FirstChild(node) != NoNode) open.emplace_back(node, path.size());
        visit(node, path);
    }
}

ArchiveIndex MivraArchiveIndex(Stream* stream, const ResourceStore& store) {
    OVMImageReader reader(*stream);
    reader.ReadHeader();
    ArchiveIndex index;
    const ResourceStore& resources = store ? store : ResourceStore(SeekPast);
    IndexBuilder builder(*index.data, resources);
    ReadArchivePayload(reader, builder);
    builder.FinishResources(reader);
    builder.Finish();
    index.data->summary = {{reader.Name(), reader.ImageVersion()}, reader.Info()};
    return index;
}

} // namespace Orvane::MivraLang
