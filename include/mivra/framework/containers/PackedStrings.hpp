#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Orvane::Framework::Containers {

/// A list of byte strings stored back to back, for the many short names of a large tree or
/// string table: an entry costs its bytes plus one `Offset` (its end), with no allocation or
/// string object of its own.
///
/// Memory grows in fixed-size blocks that are never moved or copied once an entry is complete:
/// a growing buffer would copy everything on each doubling and, while it does, hold the old
/// copy too, which for a list of millions of names is what sets the peak memory of a run.
/// An entry never straddles two blocks; one that does not fit the rest of its block starts the
/// next, and one longer than a block gets a run of blocks of its own (grown with `realloc`,
/// which moves a large allocation by remapping its pages rather than copying them).
///
/// `Offset` bounds the bytes the list can address (with the ends of the blocks left unused):
/// `uint32_t` halves the cost per entry where 4 GiB of names is out of reach anyway. An entry
/// that would exceed it is refused (`false`), leaving the list as it was; running out of
/// memory throws `std::bad_alloc`.
///
/// An entry may be built in pieces (`Append`, then `EndEntry`), so a string read from a stream
/// in bounded pieces is stored once, whatever its length.
///
/// \code
///   PackedStrings<uint32_t> names;
///   if (!names.Add("readme.txt")) throw std::length_error("too many names");
///   std::string_view first = names[0];   // stays valid as entries are added
/// \endcode
template <typename Offset>
class PackedStrings {
    static_assert(std::is_unsigned_v<Offset>);

public:
    /// The size of a block of bytes.
    static constexpr uint64_t BlockSize = 64 * 1024;

    PackedStrings() = default;
    PackedStrings(PackedStrings&&) noexcept = default;
    PackedStrings& operator=(PackedStrings&&) noexcept = default;

    /// The number of complete entries.
    size_t Size() const { return count; }
    bool Empty() const { return count == 0; }

    /// Entry `index` (smaller than `Size()`); valid as long as the list.
    std::string_view operator[](size_t index) const {
        const auto [start, end] = Bounds(index);
        if (start == end) return {};
        return std::string_view(At(start), static_cast<size_t>(end - start));
    }

    /// The bytes of entry `index`, to change in place; null for an empty entry.
    char* Data(size_t index) {
        const auto [start, end] = Bounds(index);
        return start == end ? nullptr : Address(start);
    }

    /// Adds `text` as an entry (after any bytes appended to an entry not yet ended); false,
    /// and nothing added, when it would exceed what `Offset` addresses.
    [[nodiscard]] bool Add(std::string_view text) {
        if (!Append(text.data(), text.size())) return false;
        EndEntry();
        return true;
    }

    /// Adds bytes to the entry being built; false, and nothing added, when the entry would
    /// exceed what `Offset` addresses.
    [[nodiscard]] bool Append(const char* bytes, size_t size) {
        if (size == 0) return true;
        const uint64_t start = OpenStart();
        if (size > MaxOffset - openSize || openSize + size > MaxOffset - start) return false;
        const uint64_t needed = openSize + size;
        uint64_t where = start;
        if (needed > Room(start)) {
            where = MakeRoom(start, needed);
            if (where == NoRoom) return false;
        }
        std::memcpy(Address(where) + openSize, bytes, size);
        openSize = needed;
        if (where != start) openMoved = true;
        return true;
    }

    /// Completes the entry being built: an empty one when nothing was appended.
    void EndEntry() {
        const uint64_t end = OpenStart() + openSize;
        ends.Push(static_cast<Offset>(end));
        ++count;
        openSize = 0;
        openMoved = false;
        // A run of blocks grown for a long entry gives back what the entry did not use.
        if (!allocations.empty() && allocations.back().capacity > BlockSize) {
            const Allocation& last = allocations.back();
            const uint64_t used = std::max(BlockSize, RoundUp(end) - last.address);
            if (used < last.capacity) Resize(used);
        }
    }

private:
    static constexpr uint64_t NoRoom = std::numeric_limits<uint64_t>::max();
    static constexpr uint64_t MaxOffset = std::numeric_limits<Offset>::max();

    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    struct Allocation {
        std::unique_ptr<char, Free> memory;
        uint64_t address = 0;
        uint64_t capacity = 0;
    };

    /// Fixed-size blocks of values; never copied as it grows.
    class Ends {
    public:
        static constexpr size_t PerBlock = 16 * 1024;
        Offset operator[](size_t i) const { return blocks[i / PerBlock][i % PerBlock]; }
        void Push(Offset value) {
            if (used == blocks.size() * PerBlock) blocks.push_back(std::make_unique_for_overwrite<Offset[]>(PerBlock));
            blocks[used / PerBlock][used % PerBlock] = value;
            ++used;
        }
        Offset Back() const { return (*this)[used - 1]; }
        bool Empty() const { return used == 0; }

    private:
        std::vector<std::unique_ptr<Offset[]>> blocks;
        size_t used = 0;
    };

    static uint64_t SlotEnd(uint64_t address) { return (address / BlockSize + 1) * BlockSize; }
    static uint64_t RoundUp(uint64_t address) { return (address + BlockSize - 1) / BlockSize * BlockSize; }

    uint64_t Tail() const { return ends.Empty() ? 0 : ends.Back(); }
    /// Where the entry being built starts.
    uint64_t OpenStart() const { return openMoved ? SlotEnd(Tail()) : Tail(); }

    /// Where entry `index` starts and ends. An entry starts where the one before it ends,
    /// unless it did not fit that block and moved to the start of the next one, which its end
    /// past the block tells.
    std::pair<uint64_t, uint64_t> Bounds(size_t index) const {
        const uint64_t before = index == 0 ? 0 : ends[index - 1];
        const uint64_t end = ends[index];
        if (before % BlockSize == 0 || end <= SlotEnd(before)) return {before, end};
        return {SlotEnd(before), end};
    }

    const char* At(uint64_t address) const { return slots[static_cast<size_t>(address / BlockSize)] + address % BlockSize; }
    char* Address(uint64_t address) { return slots[static_cast<size_t>(address / BlockSize)] + address % BlockSize; }

    /// The bytes the entry starting at `start` may take where it is: the rest of its block, or
    /// the rest of the allocation when it starts one.
    uint64_t Room(uint64_t start) const {
        if (allocations.empty()) return 0;
        const Allocation& last = allocations.back();
        const uint64_t limit = last.address + last.capacity;
        if (start >= limit) return 0;
        return (start % BlockSize == 0 ? limit : SlotEnd(start)) - start;
    }

    /// Makes `needed` contiguous bytes for the entry being built and returns where it starts
    /// now, its bytes so far moved there; `NoRoom` when its end would exceed `Offset`.
    uint64_t MakeRoom(uint64_t start, uint64_t needed) {
        if (!allocations.empty() && allocations.back().address == start) {
            // The entry has its allocation to itself: grow it, at least doubling, so that an
            // entry built in many pieces is moved a few times at most.
            Resize(std::max(RoundUp(needed), allocations.back().capacity * 2));
            return start;
        }
        // A fresh allocation where the entry starts when it is the first of its block, else
        // at the next block, which no allocation reaches yet.
        const uint64_t where = start % BlockSize == 0 ? start : SlotEnd(start);
        if (where > MaxOffset || needed > MaxOffset - where) return NoRoom;
        const uint64_t capacity = RoundUp(needed);
        char* memory = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
        if (memory == nullptr) throw std::bad_alloc();
        if (openSize != 0) std::memcpy(memory, Address(start), static_cast<size_t>(openSize));
        allocations.push_back({std::unique_ptr<char, Free>(memory), where, capacity});
        MapSlots();
        return where;
    }

    void Resize(uint64_t capacity) {
        Allocation& last = allocations.back();
        char* grown = static_cast<char*>(std::realloc(last.memory.get(), static_cast<size_t>(capacity)));
        if (grown == nullptr) throw std::bad_alloc();
        static_cast<void>(last.memory.release());
        last.memory.reset(grown);
        last.capacity = capacity;
        MapSlots();
    }

    /// Points the blocks of the last allocation into it.
    void MapSlots() {
        const Allocation& last = allocations.back();
        const size_t first = static_cast<size_t>(last.address / BlockSize);
        const size_t blocks = static_cast<size_t>(last.capacity / BlockSize);
        slots.resize(first + blocks, nullptr);
        for (size_t i = 0; i < blocks; ++i) slots[first + i] = last.memory.get() + i * BlockSize;
    }

    std::vector<Allocation> allocations;
    /// The memory of each block, by address / `BlockSize`.
    std::vector<char*> slots;
    Ends ends;
    size_t count = 0;
    /// The entry being built: its bytes so far, and whether it moved to the block after the
    /// last entry's end.
    uint64_t openSize = 0;
    bool openMoved = false;
};

} // namespace Orvane::Framework::Containers
