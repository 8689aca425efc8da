#include "service/helpers/TextFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FileWrite.h"

namespace orvix {

void SaveStringToFile(const std::string& file_name, std::string_view text) {
    CheckFileWritten(file_name, WriteFileChecked(file_name, text));
}

std::string LoadStringFromFile(const std::string& file_name) {
    int fd = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Exception("Cannot open file \"" + file_name + "\". " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw Exception("Cannot open file \"" + file_name + "\". " + std::strerror(EISDIR));
    }
    std::string data;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            throw Exception("Cannot read file \"" + file_name + "\". " + std::strerror(err));
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

}  // namespace orvix
