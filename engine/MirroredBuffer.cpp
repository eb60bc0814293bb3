#include "MirroredBuffer.h"

#include <new>
#include <utility>

#if defined(__linux__)
 #include <sys/mman.h>
 #include <unistd.h>
#elif defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif

MirroredBuffer::~MirroredBuffer()
{
    release();
}

bool MirroredBuffer::allocate (uint32_t newFloats, bool mirror, std::size_t pageBytes) noexcept
{
    // The new storage is made beside the old one, which stays whole until the new one exists.
    MirroredBuffer fresh;
    const std::size_t bytes = (std::size_t) newFloats * sizeof (float);

    if (! (mirror && fresh.mapMirrored (bytes, pageBytes)))
    {
        fresh.storage = new (std::nothrow) float[newFloats]();

        if (fresh.storage == nullptr)
            return false;
    }

    fresh.floats = newFloats;
    swap (fresh);
    return true;
}

void MirroredBuffer::swap (MirroredBuffer& other) noexcept
{
    std::swap (storage, other.storage);
    std::swap (floats, other.floats);
    std::swap (mappedBytes, other.mappedBytes);
    std::swap (mirrored, other.mirrored);
}

void MirroredBuffer::release() noexcept
{
#if defined(__linux__)
    if (mirrored)
        munmap (storage, mappedBytes);
    else
#elif defined(_WIN32)
    if (mirrored)
    {
        UnmapViewOfFile (storage);
        UnmapViewOfFile (reinterpret_cast<char*> (storage) + mappedBytes / 2);
    }
    else
#endif
        delete[] storage;

    storage = nullptr;
    floats = 0;
    mappedBytes = 0;
    mirrored = false;
}

bool MirroredBuffer::mapMirrored (std::size_t bytes, std::size_t pageBytes) noexcept
{
#if defined(__linux__)
    const long page = pageBytes != 0 ? (long) pageBytes : sysconf (_SC_PAGESIZE);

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
#elif defined(_WIN32)
    SYSTEM_INFO system;
    GetSystemInfo (&system);

    // Views must start on the allocation granularity (64 KiB), so the size must be a multiple of it.
    const std::size_t granularity = pageBytes != 0 ? pageBytes : system.dwAllocationGranularity;

    if (bytes == 0 || bytes % granularity != 0)
        return false;

    const auto high = (DWORD) ((unsigned long long) bytes >> 32), low = (DWORD) (bytes & 0xFFFFFFFFu);
    HANDLE section = CreateFileMappingW (INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, high, low, nullptr);

    if (section == nullptr)
        return false;

    // A fresh section reads as zeros. Find a free stretch of twice the size, give it back, and map
    // the section twice into it; another thread may take the stretch in between, so try again.
    void* first = nullptr;

    for (int attempt = 0; attempt < 16 && first == nullptr; ++attempt)
    {
        auto* region = static_cast<char*> (VirtualAlloc (nullptr, 2 * bytes, MEM_RESERVE, PAGE_NOACCESS));

        if (region == nullptr)
            break;

        VirtualFree (region, 0, MEM_RELEASE);
        first = MapViewOfFileEx (section, FILE_MAP_ALL_ACCESS, 0, 0, bytes, region);

        if (first != nullptr && MapViewOfFileEx (section, FILE_MAP_ALL_ACCESS, 0, 0, bytes, region + bytes) == nullptr)
        {
            UnmapViewOfFile (first);
            first = nullptr;
        }
    }

    CloseHandle (section); // the views keep the memory

    if (first == nullptr)
        return false;

    // Touch every page now, so that the audio thread never takes a page fault on them.
    auto* touch = static_cast<volatile char*> (first);
    for (std::size_t offset = 0; offset < bytes; offset += system.dwPageSize)
        touch[offset] = 0;

    storage = static_cast<float*> (first);
    mappedBytes = 2 * bytes;
    mirrored = true;
    return true;
#else
    (void) bytes;
    (void) pageBytes;
    return false;
#endif
}
