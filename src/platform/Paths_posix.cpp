/*
 * Finds the executable's folder, makes paths absolute and writes private files with POSIX calls,
 * handing UTF-8 names over byte for byte.
 */
#include "platform/Paths.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace rd::platform {

std::string executableFolder() {
    std::string exe;
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminator, so the returned length bounds the text. On failure exe stays
    // empty and the folder becomes "./".
    if (n > 0) exe.assign(buf, static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

std::filesystem::path pathOf(const std::string& utf8) { return utf8; }

std::string absolutePath(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

std::vector<std::string> arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

void writePrivateFile(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("Não foi possível gravar " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Kept because close can overwrite errno before the message is built.
            int err = errno;
            ::close(fd);
            throw std::runtime_error("Não foi possível gravar " + path + ": " + std::strerror(err));
        }
        // write may take less than it was given: with 10 bytes left and 4 taken, the next call
        // starts at offset 4.
        done += static_cast<std::size_t>(n);
    }
    // close can report a write error that came late, so its failure counts too.
    if (::close(fd) != 0)
        throw std::runtime_error("Não foi possível gravar " + path + ": " + std::strerror(errno));
}

}  // namespace rd::platform
