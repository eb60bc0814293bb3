#pragma once

#include <cstddef>
#include <cstdint>

/** Zeroed storage for a slot's circular buffer, mapped a second time right behind itself where the
    system allows it: buffer[i + size] is then the same float as buffer[i], so a run of ticks whose
    reads reach past the buffer's end can address them without the wrap. Where the second mapping
    is not available (or the size is not a whole number of pages, of 64 KiB on Windows) it is
    plain memory, and `isMirrored` says so.

    The physical memory is the buffer's once either way; only address space doubles.
*/
class MirroredBuffer
{
public:
    MirroredBuffer() = default;
    ~MirroredBuffer();

    MirroredBuffer (const MirroredBuffer&) = delete;
    MirroredBuffer& operator= (const MirroredBuffer&) = delete;

    /** Replaces the storage with `floats` zeroed floats, mirrored if `mirror` and possible.
        False where the memory cannot be had; the storage is then the one before, untouched.
        `pageBytes` stands in for the system's page size (Windows: its allocation granularity)
        when not 0, so that machines with larger pages than this one can be tried here.
    */
    bool allocate (uint32_t floats, bool mirror, std::size_t pageBytes = 0) noexcept;
    void release() noexcept;

    /** Exchanges the storage of the two; allocates nothing. */
    void swap (MirroredBuffer& other) noexcept;

    float* data() const noexcept       { return storage; }
    uint32_t size() const noexcept     { return floats; }
    bool isMirrored() const noexcept   { return mirrored; }

    /** Floats addressable from data() on: the size, or twice that where mirrored. */
    uint32_t addressableFloats() const noexcept { return mirrored ? 2u * floats : floats; }

private:
    bool mapMirrored (std::size_t bytes, std::size_t pageBytes) noexcept;

    float* storage = nullptr;
    uint32_t floats = 0;
    std::size_t mappedBytes = 0; // both mappings, when mirrored
    bool mirrored = false;
};
