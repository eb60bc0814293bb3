#pragma once

/** One thread per process that zeroes the spare slot buffers of every prepared engine, so that an
    algorithm change on the audio thread finds cleared memory ready to swap in instead of clearing
    its buffers itself.

    The audio thread tells it nothing: a client marks its spares dirty with an atomic store, and
    the thread looks at its clients every couple of milliseconds while it has any. It runs only
    while at least one client is attached.
*/
class SpareBufferZeroer
{
public:
    struct Client
    {
        virtual ~Client() = default;

        /** Zeroes the client's spares if they are dirty; called on the zeroing thread. */
        virtual void zeroSpares() noexcept = 0;
    };

    /** Starts zeroing `client`'s spares (and the thread, if it is the first client). */
    static void attach (Client& client);

    /** Stops zeroing `client`'s spares; returns once no zeroing of them is under way, so that the
        caller may free them. The last client to leave stops the thread.
    */
    static void detach (Client& client);
};
