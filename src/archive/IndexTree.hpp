/*
 * Builds the node table once, in the constructor: node 0 is the root, and each entry becomes node
 * "entry position plus one", which is what `Path` relies on. Two hash maps answer lookups,
 * `byPath` by full entry path and `children` by the parent's id plus the child's name. Node names
 * are views into the paths held in `source`.
 */
#pragma once

// A node tree over the path list of `ArchiveIndex`, shaped as the shared index's node interface,
// for the readers that walk the tree by node: the archive filesystem and the mount.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <mivra/archive/MivraArchiveIndex.hpp>

namespace Orvane::MivraLang {

using NodeId = uint32_t;
inline constexpr NodeId NoNode = UINT32_MAX;

class IndexTree {
public:
    static constexpr NodeId Root = 0;

    explicit IndexTree(ArchiveIndex index) : source(std::move(index)) {
        // The root is its own parent, a directory, and has no name.
        nodes.push_back({NoNode, NoNode, Root, NoNode, true, 0, ""});
        nodes[0].parent = Root;
        for (const IndexedEntry& entry : source.entries) {
            const size_t slash = entry.path.rfind('/');
            // A parent must come earlier in the entry list than its children; otherwise `at`
            // throws std::out_of_range.
            const NodeId parent = slash == std::string::npos ? Root : byPath.at(entry.path.substr(0, slash));
            const NodeId id = static_cast<NodeId>(nodes.size());
            std::string_view name(entry.path);
            if (slash != std::string::npos) name.remove_prefix(slash + 1);
            nodes.push_back({NoNode, NoNode, parent, NoNode, entry.directory, entry.resource, name});
            byPath.emplace(entry.path, id);
            // Linking each new node after `lastChild` keeps siblings in entry order, with no walk
            // along the sibling chain.
            if (nodes[parent].lastChild == NoNode) nodes[parent].firstChild = id;
            else nodes[nodes[parent].lastChild].nextSibling = id;
            nodes[parent].lastChild = id;
            // The key is the parent id and the name joined by a slash; for example, parent 3 and
            // name "x" give "3/x".
            children.emplace(Key(parent, name), id);
        }
    }
    IndexTree(const IndexTree&) = delete;
    IndexTree& operator=(const IndexTree&) = delete;

    const ArchiveSummary& Summary() const { return source.summary; }
    const std::vector<ResourceLocation>& Resources() const { return source.resources; }
    size_t NodeCount() const { return nodes.size(); }
    bool IsDirectory(NodeId node) const { return nodes[node].directory; }
    NodeId Parent(NodeId node) const { return nodes[node].parent; }
    std::string_view Name(NodeId node) const { return nodes[node].name; }
    const ResourceLocation& Content(NodeId file) const { return source.resources[nodes[file].resource]; }
    NodeId FirstChild(NodeId directory) const { return nodes[directory].firstChild; }
    NodeId NextSibling(NodeId node) const { return nodes[node].nextSibling; }
    NodeId Child(NodeId directory, std::string_view name) const {
        const auto found = children.find(Key(directory, name));
        return found == children.end() ? NoNode : found->second;
    }
    NodeId Find(std::string_view path) const {
        // The empty path names the root, which has no entry in `byPath`.
        if (path.empty()) return Root;
        const auto found = byPath.find(std::string(path));
        return found == byPath.end() ? NoNode : found->second;
    }
    // Correct only because node ids follow entry positions one-to-one after the root.
    std::string Path(NodeId node) const { return node == Root ? "" : source.entries[node - 1].path; }

private:
    static std::string Key(NodeId parent, std::string_view name) {
        return std::to_string(parent) + '/' + std::string(name);
    }
    struct Node {
        NodeId firstChild, lastChild, parent, nextSibling;
        bool directory;
        uint32_t resource;
        std::string_view name;
    };
    ArchiveIndex source;
    std::vector<Node> nodes;
    std::unordered_map<std::string, NodeId> byPath;
    std::unordered_map<std::string, NodeId> children;
};

} // namespace Orvane::MivraLang
