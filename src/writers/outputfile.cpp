/*
 * Keeps an output file behind a raw POSIX descriptor and tracks its position and length in memory,
 * so reads and writes pass explicit offsets and do not depend on the kernel's file offset.
 * Sequential and positioned writes share one pwrite loop, with the position swapped for the length
 * of a positioned write. Failures come back as errno values, not exceptions. Moving to another
 * path copies the tracked length into a new file and then swaps the descriptor, so position and
 * length stay valid.
 */
#include "writers/outputfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace aurevant {

int OutputFile::create(const QString& path, bool replace)
{
    m_fd = createFile(path, replace);
    if (m_fd < 0)
        return errno;
    m_position = 0;
    m_size = 0;
    return 0;
}

int createFile(const QString& path, bool replace)
{
    const QByteArray name = QFile::encodeName(path);
    const int mode = replace ? O_TRUNC : O_EXCL;
    return ::open(name.constData(), O_RDWR | O_CREAT | mode | O_CLOEXEC, 0644);
}

OutputFile::~OutputFile()
{
    close();
}

int OutputFile::close()
{
    if (m_fd < 0)
        return 0;
    const int result = ::close(m_fd);
    // Forgotten even when closing failed: the number may already belong to another file, so it
    // must not be closed twice.
    m_fd = -1;
    return result == 0 ? 0 : errno;
}

int OutputFile::write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::uint64_t start = m_position;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::pwrite(m_fd, bytes + done, size - done, static_cast<off_t>(start + done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, because ftruncate may overwrite errno.
            const int error = errno;
            // With 1000 bytes in the file and 300 of 400 appended before the disk fills, 1300
            // exceeds 1000 and the file is cut back to 1000. Bytes overwritten inside the old
            // length are not restored.
            if (start + done > m_size) {
                // A piece of a frame at the end would make decoders stumble; what was whole stays.
                const int cut = ::ftruncate(m_fd, static_cast<off_t>(std::max(start, m_size)));
                static_cast<void>(cut);
            }
            return error;
        }
        done += static_cast<std::size_t>(written);
    }
    m_position = start + size;
    m_size = std::max(m_size, m_position);
    return 0;
}

int OutputFile::seek(std::uint64_t offset)
{
    if (m_fd < 0)
        return EBADF;
    // No system call is needed; the next write hands this offset to pwrite.
    m_position = offset;
    return 0;
}

int OutputFile::writeAt(std::uint64_t offset, const void* data, std::size_t size)
{
    const std::uint64_t kept = m_position;
    m_position = offset;
    const int error = write(data, size);
    m_position = kept;
    return error;
}

long OutputFile::readAt(std::uint64_t offset, void* data, std::size_t size) const
{
    ssize_t got;
    do {
        got = ::pread(m_fd, data, size, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

int OutputFile::truncate(std::uint64_t size)
{
    // ftruncate would lengthen the file with zeros here, so growth is refused.
    if (size > m_size)
        return EINVAL;
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0)
        return errno;
    m_size = size;
    // A position left beyond the new end would make the next write leave a hole.
    m_position = std::min(m_position, size);
    return 0;
}

bool OutputFile::removed() const
{
    return isUnlinked(m_fd);
}

int OutputFile::moveTo(const QString& path)
{
    const int copy = copyIntoNewFile(m_fd, m_size, path);
    if (copy < 0)
        return errno;
    ::close(m_fd);
    m_fd = copy;
    return 0;
}

bool isUnlinked(int fd)
{
    struct stat status { };
    // A renamed file still has a link and does not count; neither does a failed fstat.
    return fd >= 0 && ::fstat(fd, &status) == 0 && status.st_nlink == 0;
}

int copyIntoNewFile(int fd, std::uint64_t size, const QString& path)
{
    const int copy = createFile(path, false);
    if (copy < 0)
        return -1;
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t done = 0; done < size;) {
        const ssize_t got =
            ::pread(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), size - done), static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        ssize_t written = -1;
        if (got > 0) {
            do {
                written = ::pwrite(copy, buffer.data(), static_cast<std::size_t>(got), static_cast<off_t>(done));
            } while (written < 0 && errno == EINTR);
        }
        // Reaching the end before `size` bytes, or a short write, also fails the copy, and the
        // partial file is deleted.
        if (got <= 0 || written != got) {
            const int error = got == 0 ? EIO : (errno ? errno : EIO);
            ::close(copy);
            ::unlink(QFile::encodeName(path).constData());
            errno = error;
            return -1;
        }
        done += static_cast<std::uint64_t>(got);
    }
    ::lseek(copy, static_cast<off_t>(size), SEEK_SET);
    return copy;
}

int firstFailure(std::initializer_list<int> errors)
{
    for (const int error : errors) {
        if (error != 0)
            return error;
    }
    return 0;
}

QString withExtension(const QString& path, const QString& ext)
{
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // In "/a.b/take" the name starts at 5 and the last dot is at 2, so the path is kept whole and
    // the extension appended.
    const QString stem = dot >= nameStart ? path.left(dot) : path;
    return stem + QLatin1Char('.') + ext;
}

} // namespace aurevant
