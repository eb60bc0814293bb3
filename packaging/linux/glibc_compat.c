/* Linked into the Linux deliverables, which must run with GNU C library 2.35 (Ubuntu 22.04).
   The static C++ runtime of the build machine (GCC 12 on glibc 2.36) draws std::random_device's
   numbers from arc4random, which appeared in glibc 2.36. The link routes that call here
   (--wrap=arc4random): the same kernel source of random numbers, through getrandom (glibc 2.25). */

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>

uint32_t __wrap_arc4random (void);

uint32_t __wrap_arc4random (void)
{
    uint32_t value;
    unsigned char* next = (unsigned char*) &value;
    size_t left = sizeof (value);

    while (left > 0)
    {
        const ssize_t got = getrandom (next, left, 0);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            abort(); /* as arc4random does when the kernel gives no random numbers */
        }

        next += got;
        left -= (size_t) got;
    }

    return value;
}
