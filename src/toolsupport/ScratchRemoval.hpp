#pragma once

namespace Tool {

/// Removes the extraction's scratch directory directly below the directory handle `target`:
/// each entry in it (files, links, empty directories), then the directory itself. A link in
/// the scratch directory's place is left alone, and so is a missing one.
///
/// Async-signal-safe (only `openat`, `getdents64`, `unlinkat`, `lseek`, `close` on the stack's
/// memory), so it can run from a signal handler; it needs no list of what the extraction
/// wrote. Nothing is reported: whatever cannot be removed stays.
void RemoveScratchDirectory(int target) noexcept;

} // namespace Tool
