#include "MirroredBuffer.h"

#include <new>

#if defined(__linux__)
 #include <sys/mman.h>
 #include <unistd.h>
#endif

MirroredBuffer::~MirroredBuffer()
{
    release();
}

void MirroredBuffer::allocate (uint32_t floats, bool mirror)
{
    release();

    const std::size_t bytes = (std::size_t) floats * sizeof (float);

    if (mirror && mapMirrored (bytes))
        return;

    storage = new float[floats]();
}

void MirroredBuffer::release() noexcept
{
#if defined(__linux__)
    if (mirrored)
        munmap (storage, mappedBytes);
    else
#endif
        delete[] storage;

    storage = nullptr;
    mappedBytes = 0;
    mirrored = false;
}

bool MirroredBuffer::mapMirrored (std::size_t bytes) noexcept
{
#if defined(__linux__)
    const long page = sysconf (_SC_PAGESIZE);

    if (bytes == 0 || page <= 0 || bytes % (std::size_t) page != 0)
        return false;

    const int fd = memfd_create ("quorvelle-slot", MFD_CLOEXEC);

    if (fd < 0)
        return false;

    void* region = MAP_FAILED;

    // A fresh memfd reads as zeros. Reserve both halves at once, then put the same pages in each,
    // populated now so that the audio thread never takes a page fault on them.
    if (ftruncate (fd, (off_t) bytes) == 0)
        region = mmap (nullptr, 2 * bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    bool mapped = region != MAP_FAILED;

    for (std::size_t half = 0; mapped && half < 2; ++half)
        mapped = mmap (static_cast<char*> (region) + half * bytes, bytes, PROT_READ | PROT_WRITE,
                       MAP_SHARED | MAP_FIXED | MAP_POPULATE, fd, 0) != MAP_FAILED;

    close (fd); // the mappings keep the memory

    if (! mapped)
    {
        if (region != MAP_FAILED)
            munmap (region, 2 * bytes);
        return false;
    }

    storage = static_cast<float*> (region);
    mappedBytes = 2 * bytes;
    mirrored = true;
    return true;
#else
    (void) bytes;
    return false;
#endif
}
