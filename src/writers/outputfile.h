#pragma once

#include "base/systemreason.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <sys/types.h>

namespace aurevant {

// The file an encoding writer writes to: a plain POSIX descriptor, closed on destruction.
// A write that fails while extending the file cuts it back to its former length, so the file
// keeps ending on whole encoder frames or pages after a full disk. Owned by one writer.
class OutputFile {
public:
    // Creates the file empty. An existing file of that name is replaced only when `replace` is
    // set; otherwise the creation fails with EEXIST. Returns 0 or the errno.
    int create(const QString& path, bool replace);
    ~OutputFile();

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Closes the file; a later close does nothing. Returns 0 or the errno, which on some file
    // systems (NFS, FUSE) is the first news that written data did not reach the disk.
    int close();

    // Writes all bytes at the current position. Returns 0 or the errno of the failure.
    int write(const void* data, std::size_t size);
    // Returns 0 or the errno of the failure.
    int seek(std::uint64_t offset);
    std::uint64_t position() const { return m_position; }
    // Overwrites bytes at an offset without moving the current position. Returns 0 or the errno.
    int writeAt(std::uint64_t offset, const void* data, std::size_t size);

    // Reads up to size bytes at an offset; returns the bytes read, or -1.
    long readAt(std::uint64_t offset, void* data, std::size_t size) const;
    // Cuts the file to a length at or below its current one. Returns 0 or the errno.
    int truncate(std::uint64_t size);

    // Whether the file was removed from its folder while open; it lives on, unnamed, until closed.
    bool removed() const;
    // Copies the file into a new one at `path` (created exclusively) and goes on writing there.
    // Returns 0 or the errno; on failure the old file stays in use.
    int moveTo(const QString& path);

private:
    int m_fd = -1;
    std::uint64_t m_position = 0;
    std::uint64_t m_size = 0;
};

// Opens a new recording file for reading and writing: created exclusively, so that no existing
// file is ever replaced, unless `replace` is set. The descriptor, or -1 with errno set.
int createFile(const QString& path, bool replace);

// Whether the open file `fd` has no name left in any folder.
bool isUnlinked(int fd);
// Copies the first `size` bytes of the open file `fd` into a new file at `path`, created
// exclusively. The new descriptor, positioned at `size`, or -1 with errno set.
int copyIntoNewFile(int fd, std::uint64_t size, const QString& path);

// The first failure of steps that all had to run: the first non-zero errno, or 0.
int firstFailure(std::initializer_list<int> errors);

// The path with the extension of its file name replaced by ext (without the dot), or ext
// appended when the file name has none. Dots in folder names do not count.
QString withExtension(const QString& path, const QString& ext);

} // namespace aurevant
