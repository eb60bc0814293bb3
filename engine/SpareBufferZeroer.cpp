/*
 * Keeps one background thread for the whole process that calls zeroSpares on each attached client,
 * pausing up to about two milliseconds between rounds. Attaching a client starts the thread if
 * none is running, and detaching the last one stops and joins it. Once detach returns, the thread
 * no longer touches that client.
 */
#include "SpareBufferZeroer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    class ZeroingThread
    {
    public:
        void attach (SpareBufferZeroer::Client& client)
        {
            const std::lock_guard<std::mutex> changing (lifecycle);

            {
                const std::lock_guard<std::mutex> lock (work);
                clients.push_back (&client);
            }

            if (! thread.joinable())
            {
                // No thread runs at this point, so work need not be held; a flag left true by an
                // earlier detach would make run return at once.
                stopping = false;
                thread = std::thread ([this] { run(); });
            }
        }

        void detach (SpareBufferZeroer::Client& client)
        {
            const std::lock_guard<std::mutex> changing (lifecycle);
            bool last = false;

            {
                // The thread zeroes with this lock held: once it is ours, it is not zeroing.
                const std::lock_guard<std::mutex> lock (work);
                clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
                last = clients.empty();
                stopping = last;
            }

            if (last && thread.joinable())
            {
                wake.notify_all();
                // work is already released, as run must retake it to leave its wait; lifecycle
                // stays held so that no attach meets a thread about to end.
                thread.join();
            }
        }

    private:
        void run()
        {
            std::unique_lock<std::mutex> lock (work);

            while (! stopping)
            {
                // work is held throughout, so a zeroSpares that called attach or detach would
                // deadlock.
                for (auto* client : clients)
                    client->zeroSpares();

                // An algorithm change takes at least a thousand samples to fade out before its swap.
                wake.wait_for (lock, std::chrono::milliseconds (2));
            }
        }

        std::mutex lifecycle, work;
        std::condition_variable wake;
        std::vector<SpareBufferZeroer::Client*> clients;
        bool stopping = false;
        std::thread thread;
    };

    ZeroingThread& zeroingThread()
    {
        static ZeroingThread instance;
        return instance;
    }
}

void SpareBufferZeroer::attach (Client& client)  { zeroingThread().attach (client); }
void SpareBufferZeroer::detach (Client& client)  { zeroingThread().detach (client); }
