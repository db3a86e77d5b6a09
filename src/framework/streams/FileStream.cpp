#include <mivra/framework/streams/FileStream.hpp>

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <mivra/framework/filesystem/FileError.hpp>
#include <mivra/framework/streams/TextException.hpp>

namespace Orvane::Framework::Streams {

FileStream::FileStream(const std::filesystem::path& path, const std::string& mode)
    : file(std::fopen(path.c_str(), mode.c_str())), name(path.string()) {
    if (file == nullptr) openError = errno != 0 ? errno : EIO;
    SetMode(mode);
}

FileStream::FileStream(FILE* handle, bool ownsHandle, const std::string& mode, bool seekable, int failedOpen)
    : owns(ownsHandle), file(handle), openError(handle == nullptr ? failedOpen : 0) {
    SetMode(mode);
    canSeek = seekable;
}

FileStream::~FileStream() {
    // Closed before the members go: the handle's buffer must outlive it.
    if (file != nullptr && owns) std::fclose(file);
}

void FileStream::SetBufferSize(size_t size) {
    // A handle the stream does not own outlives it and must not keep a buffer freed with it.
    if (file == nullptr || !owns || size == 0) return;
    // Page-aligned, so that the system copies a file's pages into it at the same offset within
    // a page. A buffer a few bytes past a page boundary made every large read copy at half speed
    // (stores and loads alias when their addresses differ by a little under a page multiple).
    // The page is found inside a plain allocation: an aligned allocation of this size is mapped
    // and unmapped by the C library on every call, two system calls per opened file.
    constexpr size_t PageSize = 4096;
    auto fresh = std::make_unique_for_overwrite<char[]>(size + PageSize);
    void* start = fresh.get();
    size_t space = size + PageSize;
    if (std::align(PageSize, size, start, space) == nullptr) return;
    if (std::setvbuf(file, static_cast<char*>(start), _IOFBF, size) == 0) buffer = std::move(fresh);
}

void FileStream::SetMode(const std::string& mode) {
    canRead = false;
    canWrite = false;
    canSeek = true;
    if (mode.empty()) return;
    switch (mode[0]) {
    case 'r': canRead = true; break;
    case 'w': canWrite = true; break;
    case 'a':
        canWrite = true;
        canSeek = false;
        break;
    default: break;
    }
    // A '+' counts only second, or third after a 'b' (r+, r+b, rb+); later ones do not.
    if (mode.size() > 1 && (mode[1] == '+' || (mode[1] == 'b' && mode.size() > 2 && mode[2] == '+'))) {
        canRead = true;
        canWrite = true;
    }
}

bool FileStream::EndOfStream() { return file == nullptr || std::feof(file) != 0; }

size_t FileStream::Read(uint8_t* buffer, size_t count) {
    if (!CanRead()) throw TextException("Cannot read from stream");
    errno = 0;
    const size_t got = std::fread(buffer, 1, count, file);
    // A short count is the end of the file or a failure; only the handle's error flag tells
    // which. A failure taken for the end would report a sound file as cut short.
    if (got < count && std::ferror(file) != 0) {
        const int error = errno != 0 ? errno : EIO;
        std::clearerr(file);
        throw Filesystem::FileError("cannot read", name.empty() ? "an open file" : name, std::error_code(error, std::generic_category()));
    }
    return got;
}

size_t FileStream::Write(const uint8_t* buffer, size_t count) {
    if (!CanWrite()) throw TextException("Cannot write to stream");
    const size_t written = std::fwrite(buffer, 1, count, file);
    // The count is the whole answer to the caller; the cause is kept for Close to report.
    if (written < count && firstWriteError == 0) firstWriteError = errno != 0 ? errno : EIO;
    return written;
}

bool FileStream::CanRead() { return canRead && file != nullptr; }
bool FileStream::CanWrite() { return canWrite && file != nullptr; }
bool FileStream::CanSeek() { return canSeek && file != nullptr; }

int64_t FileStream::GetPosition() { return file == nullptr ? 0 : static_cast<int64_t>(ftello(file)); }

int64_t FileStream::GetLength() {
    // Only a read-only handle: seeking would also end a run of writes, and a seen end of file
    // would be cleared by it.
    if (CanSeek() && __fwritable(file) == 0 && std::feof(file) == 0) {
        struct stat status {};
        if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) return static_cast<int64_t>(status.st_size);
    }
    return Stream::GetLength();
}

void FileStream::Flush() {
    if (file == nullptr) return;
    errno = 0;
    // The C library may drop the bytes it could not deliver; the cause is kept for Close,
    // whose own flush then has nothing left to fail on.
    if (std::fflush(file) != 0 && firstWriteError == 0) firstWriteError = errno != 0 ? errno : EIO;
}

void FileStream::Seek(int64_t offset, SeekOrigin origin) {
    if (file == nullptr) return;
    // A short step forward on a read-only handle is taken from the buffer: fseeko asks the
    // system for the descriptor's offset on every call, which made skipping a run of tiny
    // sections cost a system call each. What lies past the end is still passed by a seek, so
    // the position ends exactly where fseeko alone would put it.
    if (origin == SeekOrigin::Current && offset >= 0 && offset <= static_cast<int64_t>(ShortSkip) && canSeek &&
        __fwritable(file) == 0 && std::feof(file) == 0) {
        uint8_t scratch[ShortSkip];
        const size_t wanted = static_cast<size_t>(offset);
        const size_t got = std::fread(scratch, 1, wanted, file);
        if (got == wanted) return;
        offset -= static_cast<int64_t>(got);
    }
    int whence = SEEK_END;
    if (origin == SeekOrigin::Begin) whence = SEEK_SET;
    else if (origin == SeekOrigin::Current) whence = SEEK_CUR;
    fseeko(file, static_cast<off_t>(offset), whence);
}

void FileStream::Close() {
    if (file == nullptr) {
        if (canWrite && openError != 0) throw std::system_error(openError, std::generic_category(), "could not open a file for writing");
        return;
    }
    FILE* handle = file;
    file = nullptr;
    // errno is only meaningful right after the call that failed; a failed write earlier leaves
    // the error flag set, and the flush retries the bytes it could not deliver.
    int error = firstWriteError;
    errno = 0;
    bool failed = std::fflush(handle) != 0;
    if (failed && error == 0) error = errno;
    if (std::ferror(handle) != 0) failed = true;
    if (owns) {
        errno = 0;
        if (std::fclose(handle) != 0) {
            failed = true;
            if (error == 0) error = errno;
        }
    }
    if (failed) {
        const std::error_code code(error != 0 ? error : EIO, std::generic_category());
        if (!name.empty()) throw Filesystem::FileError("cannot write", name, code);
        throw std::system_error(code, "could not finish writing a file");
    }
}

bool FileStream::HandleCanSeek(FILE* handle) {
    return handle != nullptr && lseek(fileno(handle), 0, SEEK_CUR) >= 0;
}

} // namespace Orvane::Framework::Streams
