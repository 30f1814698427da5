/*
 * Creates a file that must not exist, writes all its bytes, fsyncs it and closes it, and gives
 * back the errno of the first step that fails; flush_folder fsyncs a folder so that a rename in it
 * reaches the medium.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/durable_file.h"

namespace korvan::platform {

NewFile write_new_file_durably(const std::string& path, const std::string& bytes, int& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        // O_EXCL turns an existing path into EEXIST, the only errno mapped to exists.
        return error == EEXIST ? NewFile::exists : NewFile::failed;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write advances done by what was stored, and EINTR retries the same call.
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            close(fd);
            return NewFile::failed;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // A full stick often says so only here or at close.
    if (fsync(fd) != 0) {
        error = errno;
        close(fd);
        return NewFile::failed;
    }
    if (close(fd) != 0) {
        error = errno;
        return NewFile::failed;
    }
    return NewFile::written;
}

void flush_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace korvan::platform
