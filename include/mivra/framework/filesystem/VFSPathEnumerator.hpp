#pragma once

#include <functional>
#include <memory>

#include <mivra/framework/filesystem/VFSPath.hpp>

namespace Orvane::Framework::Filesystem {

/// The state of one listing, shared by every enumerator copy that walks it.
///
/// `moveNext` writes the next entry into its argument and answers true, or answers false once
/// the listing is exhausted. `destroy` releases what the listing holds (a host directory
/// handle, an inner enumerator); it runs exactly once, when this object is destroyed, which is
/// when the last enumerator sharing it goes, also during the unwinding of an exception. It
/// therefore must not throw.
class VFSPathEnumeratorData {
public:
    /// Set once `moveNext` has answered false; never cleared.
    bool finished = false;
    std::function<bool(VFSPath&)> moveNext;
    std::function<void()> destroy;

    VFSPathEnumeratorData(std::function<bool(VFSPath&)> moveNext, std::function<void()> destroy);
    /// Runs `destroy` (when there is one), then discards both callables.
    ~VFSPathEnumeratorData();

    // Copying would run the clean-up twice.
    VFSPathEnumeratorData(const VFSPathEnumeratorData&) = delete;
    VFSPathEnumeratorData& operator=(const VFSPathEnumeratorData&) = delete;
};

class VFSPathEnumerator;

/// A position in a listing for the begin/end loop. It does not own its enumerator and must not
/// outlive it; the end position is bound to nothing.
///
/// Comparison with the end position asks whether the listing is finished, so a loop runs
/// exactly while entries come:
/// \code
///   for (VFSPath& entry : enumerator) { ... }
/// \endcode
class VFSPathEnumeratorItterator {
public:
    /// The end position.
    VFSPathEnumeratorItterator();
    explicit VFSPathEnumeratorItterator(VFSPathEnumerator* enumerator);

    /// Advances the bound enumerator; does nothing at the end position.
    VFSPathEnumeratorItterator& operator++();
    /// Advances like the prefix form and returns this same iterator, not the old position.
    VFSPathEnumeratorItterator& operator++(int);
    /// The current entry; the root path when bound to nothing.
    VFSPath& operator*();
    /// The current entry's address; null when bound to nothing.
    VFSPath* operator->();

    /// Equal when bound to the same enumerator (or both to nothing). Against the end position, a
    /// bound iterator is equal exactly when its listing is finished; any iterator differs from
    /// a bound one that is not its own.
    bool operator==(VFSPathEnumeratorItterator other) const;
    /// The negation of `==`.
    bool operator!=(VFSPathEnumeratorItterator other) const;

private:
    VFSPath ownPath;
    VFSPathEnumerator* enumerator = nullptr;
};

/// A lazy, single-pass listing of paths. Copies share one listing: they advance it together
/// and its clean-up runs once, after the last copy is gone. `current` belongs to each copy.
///
/// `begin()` already produces the first entry, so a listing is walked once; a second `begin()`
/// continues where the walk stopped. Errors of the listing (a directory that cannot be read)
/// pass through `MoveNext`, `begin()` and `++` unchanged and leave the finished flag clear.
///
/// \code
///   VFSPathEnumerator listing = fs.EnumeratePaths(VFSPath("/d"));
///   for (VFSPath& entry : listing) std::puts(entry.ToString().c_str());
/// \endcode
class VFSPathEnumerator {
public:
    /// An empty listing: done at once, never calls anything.
    VFSPathEnumerator();
    /// A listing over the two callables (see `VFSPathEnumeratorData`).
    VFSPathEnumerator(std::function<bool(VFSPath&)> moveNext, std::function<void()> destroy);

    /// Asks the listing for the next entry into `current`; false at the end. It asks again
    /// after the end, and `current` keeps the last entry then. A missing move-next callable
    /// counts as an exhausted listing.
    bool MoveNext();
    /// True for an empty listing or once `MoveNext` has answered false.
    bool IsDone() const;

    /// Calls `MoveNext()` once and returns a position bound to this enumerator.
    VFSPathEnumeratorItterator begin();
    /// The end position.
    VFSPathEnumeratorItterator end();

    /// A separately allocated copy that shares this listing; the caller owns it and deletes it.
    /// Used to keep a listing alive inside another listing's callables.
    VFSPathEnumerator* MakePointer() const;

private:
    std::shared_ptr<VFSPathEnumeratorData> data;

public:
    /// The entry produced by the last successful `MoveNext`; the root path before that.
    VFSPath current;
};

} // namespace Orvane::Framework::Filesystem
