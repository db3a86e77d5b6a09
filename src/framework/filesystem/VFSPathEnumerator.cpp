/*
 * Provides lazy path listings driven by a callback: each MoveNext asks the callback for the next
 * path into current, and a false answer marks the listing finished. Copies of an enumerator share
 * one data block, so they advance together, and the release callback runs once, when the last copy
 * is gone. The iterator pair lets a range-for drive the same MoveNext calls.
 */
#include <mivra/framework/filesystem/VFSPathEnumerator.hpp>

#include <utility>

namespace Orvane::Framework::Filesystem {

VFSPathEnumeratorData::VFSPathEnumeratorData(std::function<bool(VFSPath&)> next, std::function<void()> release)
    : moveNext(std::move(next)), destroy(std::move(release)) {}

VFSPathEnumeratorData::~VFSPathEnumeratorData() {
    // Runs when the shared block dies, after every copy, including those made by MakePointer, has
    // been destroyed.
    if (destroy) destroy();
}

VFSPathEnumerator::VFSPathEnumerator() = default;

VFSPathEnumerator::VFSPathEnumerator(std::function<bool(VFSPath&)> moveNext, std::function<void()> destroy)
    : data(std::make_shared<VFSPathEnumeratorData>(std::move(moveNext), std::move(destroy))) {}

bool VFSPathEnumerator::MoveNext() {
    if (!data) return false;
    // A listing with no callback ends at once.
    bool advanced = data->moveNext && data->moveNext(current);
    if (!advanced) data->finished = true;
    return advanced;
}

bool VFSPathEnumerator::IsDone() const { return !data || data->finished; }

VFSPathEnumeratorItterator VFSPathEnumerator::begin() {
    // The first step happens here, so the loop body finds the first path already in current.
    MoveNext();
    return VFSPathEnumeratorItterator(this);
}

VFSPathEnumeratorItterator VFSPathEnumerator::end() { return VFSPathEnumeratorItterator(); }

// Returns a heap copy sharing the same state; the caller owns it and must delete it.
VFSPathEnumerator* VFSPathEnumerator::MakePointer() const { return new VFSPathEnumerator(*this); }

VFSPathEnumeratorItterator::VFSPathEnumeratorItterator() = default;

VFSPathEnumeratorItterator::VFSPathEnumeratorItterator(VFSPathEnumerator* bound) : enumerator(bound) {}

VFSPathEnumeratorItterator& VFSPathEnumeratorItterator::operator++() {
    if (enumerator != nullptr) enumerator->MoveNext();
    return *this;
}

VFSPathEnumeratorItterator& VFSPathEnumeratorItterator::operator++(int) { return ++*this; }

VFSPath& VFSPathEnumeratorItterator::operator*() { return enumerator != nullptr ? enumerator->current : ownPath; }

VFSPath* VFSPathEnumeratorItterator::operator->() { return enumerator != nullptr ? &enumerator->current : nullptr; }

bool VFSPathEnumeratorItterator::operator==(VFSPathEnumeratorItterator other) const {
    if (enumerator == other.enumerator) return true;
    if (other.enumerator != nullptr) return false;
    // A bound iterator equals the end iterator once its listing has finished.
    return enumerator->IsDone();
}

bool VFSPathEnumeratorItterator::operator!=(VFSPathEnumeratorItterator other) const { return !(*this == other); }

} // namespace Orvane::Framework::Filesystem
