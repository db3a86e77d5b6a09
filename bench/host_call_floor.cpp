// host_call_floor: the system calls the tools cannot avoid, and nothing else.
//
// The extractor and the writer make a fixed sequence of filesystem calls (scratch files, then
// a rename into place per file; four kind tests and two opens per packed file). This program
// replays the host calls that sequence needs, with no parsing, paths or buffering of its own,
// so its time is the least either tool could take on this machine. The benchmark runs it
// beside tar and the tools (run_bench.py --floor).
//
//   host_call_floor create <sourcedir> <output>
//       Walks <sourcedir> as the writer does (a status query for "is it a directory" and, when
//       not, "is it a regular file", once while listing and once while visiting; a status
//       query of each directory for loop detection; each file opened, measured, closed), then
//       copies every file to <output>, flushing after each one as the writer does.
//   host_call_floor extract <archive> <manifest> <targetdir>
//       Reads <archive> through in 256 KiB pieces while writing each file of <manifest> into
//       <targetdir>/__resdir_tmp/<n>, then makes each directory and renames each file into
//       place, and removes the scratch folder. <manifest> lists, in tree order, "D <path>" and
//       "F <path> <size>" lines, paths relative to the target.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t Piece = 256 * 1024;
char buffer[Piece];

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsRegular(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void Visit(const std::string& path, std::vector<std::string>& files) {
    if (IsDirectory(path)) {
        std::vector<std::string> children;
        DIR* listing = opendir(path.c_str());
        if (listing == nullptr) return;
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string child = path + "/" + name;
            if (IsDirectory(child) || IsRegular(child)) children.push_back(name);
        }
        closedir(listing);
        struct stat identity {};
        ::stat(path.c_str(), &identity);
        for (const std::string& child : children) Visit(path + "/" + child, files);
    } else if (IsRegular(path)) {
        files.push_back(path);
        const int fd = ::open(path.c_str(), O_RDONLY);
        struct stat status {};
        fstat(fd, &status);
        close(fd);
    }
}

int Create(const std::string& source, const std::string& output) {
    std::vector<std::string> files;
    Visit(source, files);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return 1;
    for (const std::string& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            if (write(out, buffer, static_cast<size_t>(n)) != n) return 1;
        }
        close(fd);
    }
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
