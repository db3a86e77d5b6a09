// host_call_floor: the system calls the tools cannot avoid, and nothing else.
//
// The extractor and the writer make a fixed sequence of filesystem calls (scratch files, then
// a rename into place per file; a listing per directory and one opening per packed file). This
// program replays the host calls that sequence needs, with no parsing, paths or buffering of
// its own, so its time is the least either tool could take on this machine. The benchmark runs
// it beside tar and the tools (run_bench.py --floor).
//
//   host_call_floor create <sourcedir> <output>
//       Walks <sourcedir> as the create tool does: each directory read whole, its entries'
//       kinds taken from the listing (a status query only for a link or an untold kind), the
//       names sorted, one status query of each directory for loop detection; then each file
//       opened, measured with one status query of the open file, read and closed, its bytes
//       written to <output> in 256 KiB pieces.
//   host_call_floor extract <archive> <manifest> <targetdir>
//       Reads <archive> through in 256 KiB pieces while writing each file of <manifest> into
//       <targetdir>/__resdir_tmp/<n>, then makes each directory and renames each file into
//       place, and removes the scratch folder. <manifest> lists, in tree order, "D <path>" and
//       "F <path> <size>" lines, paths relative to the target.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t Piece = 256 * 1024;
char buffer[Piece];

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void Visit(const std::string& path, bool directory, std::vector<std::string>& files) {
    if (!directory) {
        files.push_back(path);
        return;
    }
    DIR* listing = opendir(path.c_str());
    if (listing == nullptr) return;
    std::vector<std::pair<std::string, bool>> children;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat status {};
            if (::stat((path + "/" + name).c_str(), &status) != 0) continue;
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR || type == DT_REG) children.emplace_back(name, type == DT_DIR);
    }
    closedir(listing);
    std::sort(children.begin(), children.end());
    struct stat identity {};
    ::stat(path.c_str(), &identity);
    for (const auto& [name, isDirectory] : children) Visit(path + "/" + name, isDirectory, files);
}

int Create(const std::string& source, const std::string& output) {
    std::vector<std::string> files;
    Visit(source, IsDirectory(source), files);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return 1;
    size_t pending = 0;
    for (const std::string& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        struct stat status {};
        fstat(fd, &status);
        for (off_t left = status.st_size; left > 0;) {
            if (pending == Piece) {
                if (write(out, buffer, Piece) != static_cast<ssize_t>(Piece)) return 1;
                pending = 0;
            }
            const size_t room = Piece - pending;
            const ssize_t n = read(fd, buffer + pending, static_cast<size_t>(left) < room ? static_cast<size_t>(left) : room);
            if (n <= 0) break;
            pending += static_cast<size_t>(n);
            left -= n;
        }
        close(fd);
    }
    if (pending > 0 && write(out, buffer, pending) != static_cast<ssize_t>(pending)) return 1;
    return close(out) == 0 ? 0 : 1;
}

int Extract(const std::string& archive, const std::string& manifest, const std::string& target) {
    struct Entry {
        bool directory;
        std::string path;
        size_t size;
    };
    std::vector<Entry> entries;
    std::ifstream list(manifest);
    std::string kind, path;
    while (list >> kind >> path) {
        size_t size = 0;
        if (kind == "F") list >> size;
        entries.push_back({kind == "D", path, size});
    }
    const int in = ::open(archive.c_str(), O_RDONLY);
    if (in < 0) return 1;
    const std::string scratch = target + "/__resdir_tmp";
    mkdir(scratch.c_str(), 0777);
    // The archive is read in large pieces, each file's bytes taken from wherever they lie.
    size_t available = 0, offset = 0;
    size_t index = 0;
    for (const Entry& entry : entries) {
        if (entry.directory) continue;
        const std::string file = scratch + "/" + std::to_string(index++);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        for (size_t left = entry.size; left > 0;) {
            if (available == 0) {
                const ssize_t got = read(in, buffer, sizeof buffer);
                available = got > 0 ? static_cast<size_t>(got) : sizeof buffer;
                offset = 0;
            }
            const size_t n = left < available ? left : available;
            if (write(fd, buffer + offset, n) != static_cast<ssize_t>(n)) return 1;
            offset += n;
            available -= n;
            left -= n;
        }
        close(fd);
    }
    close(in);
    index = 0;
    for (const Entry& entry : entries) {
        const std::string destination = target + "/" + entry.path;
        if (entry.directory) {
            mkdir(destination.c_str(), 0777);
        } else if (rename((scratch + "/" + std::to_string(index++)).c_str(), destination.c_str()) != 0) {
            return 1;
        }
    }
    return rmdir(scratch.c_str()) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "create") == 0) return Create(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "extract") == 0) return Extract(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: %s create <sourcedir> <output> | extract <archive> <manifest> <targetdir>\n", argv[0]);
    return 2;
}
