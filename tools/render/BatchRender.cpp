/*
 * Renders the jobs of a batch in parallel, one thread and one processor per job, while the calling
 * thread starts jobs, gathers results and prints. Its loop tops up the running set, waits for a
 * finish or a short timeout, takes finished jobs out, then refreshes the progress line. Workers
 * hand over their result and finished flag under one mutex, whereas progress figures are read
 * without it. Output lines appear in order of completion, not in the order of the jobs.
 */
#include "BatchRender.h"

#include "ProgressLine.h"
#include "Renderer.h"

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#if JUCE_LINUX
 #include <sched.h>
#endif

namespace
{
    /** The cores this process may run on (a taskset or a container may allow fewer than the
        machine has).
    */
    int availableCores()
    {
       #if JUCE_LINUX
        cpu_set_t allowed;
        if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
            return CPU_COUNT (&allowed);
       #endif
        // hardware_concurrency() may return 0 when the count is unknown, so the result is raised
        // to at least 1.
        return (int) std::max (1u, std::thread::hardware_concurrency());
    }

    /** One job being rendered: its processor, the thread that renders, and what came of it. */
    struct RunningJob
    {
        // The worker keeps a raw pointer to its job, so jobs live behind unique_ptr: the vector
        // may grow or erase entries without moving the job itself.
        int index = 0;
        std::unique_ptr<AfxProcessor> processor;
        RenderProgress progress;
        RenderResult result;
        std::thread thread;
        // Guarded by the mutex in run() once the thread has started.
        bool finished = false;
    };

    void print (const RenderOptions& options, const RenderOptions::Job& job, const RenderResult& result)
    {
        // A failure is one line: its notes (a short input, say) are left out.
        const auto prefix = juce::String ("quorvelle-render: ") + (options.batch ? job.input.getFileName() + ": " : juce::String());
        if (! result.ok)
        {
            std::cerr << prefix << result.error << "\n";
            return;
        }
        for (const auto& note : result.notes)
            std::cerr << prefix << "note: " << note << "\n";
        std::cout << "Wrote " << job.output.getFullPathName() << ": " << result.summary << "\n" << std::flush;
    }
}

int BatchRender::run (const RenderOptions& options)
{
    const int files = options.jobs.size();
    // With 3 files and 8 cores this gives 3; a requested 2 gives 2.
    const int parallel = juce::jlimit (1, files, options.numJobs > 0 ? options.numJobs : availableCores());

    ProgressLine progressLine (! options.quiet && ProgressLine::stderrIsTerminal());
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<RunningJob>> running;
    int next = 0, done = 0, failed = 0;
    double secondsOfFinished = 0.0;

    // Counts collected jobs, not started ones, so the loop ends with all threads joined; they hold
    // references to the locals above.
    while (done < files)
    {
        while ((int) running.size() < parallel && next < files)
        {
            auto job = std::make_unique<RunningJob>();
            job->index = next++;
            job->processor = std::make_unique<AfxProcessor>();
            Renderer renderer (*job->processor);

            if (! renderer.applyPresetAndSettings (options, job->result.error))
            {
                // No thread exists yet, so no lock is needed; the job is collected below like a
                // rendered one.
                job->finished = true;
            }
            else
            {
                job->thread = std::thread ([&options, &mutex, &changed, raw = job.get()]
                {
                    Renderer threadRenderer (*raw->processor);
                    auto result = threadRenderer.run (options, options.jobs[raw->index], raw->progress);
                    std::lock_guard<std::mutex> lock (mutex);
                    raw->result = std::move (result);
                    raw->finished = true;
                    changed.notify_all();
                });
            }
            running.push_back (std::move (job));
        }

        std::vector<std::unique_ptr<RunningJob>> finished;
        {
            std::unique_lock<std::mutex> lock (mutex);
            // The timeout keeps the progress line moving while no job finishes. A job already
            // marked finished ends the wait at once.
            changed.wait_for (lock, std::chrono::milliseconds (100), [&running]
            {
                return std::any_of (running.begin(), running.end(), [] (const auto& j) { return j->finished; });
            });

            for (auto it = running.begin(); it != running.end();)
            {
                if ((*it)->finished)
                {
                    finished.push_back (std::move (*it));
                    it = running.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }

        for (auto& job : finished)
        {
            // A job whose preset or settings failed has no thread to join. Joining happens outside
            // the lock, so other workers can still deliver results.
            if (job->thread.joinable())
                job->thread.join();
            progressLine.clear();
            print (options, options.jobs[job->index], job->result);
            ++done;
            failed += job->result.ok ? 0 : 1;
            secondsOfFinished += job->progress.secondsDone.load();
        }

        // The whole batch's share done: finished files count whole, running ones by their part.
        double seconds = secondsOfFinished, expected = secondsOfFinished;
        for (const auto& job : running)
        {
            seconds += job->progress.secondsDone.load();
            expected += job->progress.secondsExpected.load();
        }
        // Scales the length of the started files up to the whole batch: 4 of 10 files started,
        // expecting 40 seconds together, make 100.
        if (files > 1 && done + (int) running.size() > 0)
            expected = expected / (double) (done + (int) running.size()) * (double) files;
        progressLine.update (seconds, expected, done, files);
    }

    progressLine.clear();

    if (options.batch)
        std::cout << "Rendered " << (files - failed) << " of " << files << (files == 1 ? " file" : " files")
                  << (failed > 0 ? ", " + juce::String (failed) + " failed" : juce::String()) << "\n";

    return failed > 0 ? 1 : 0;
}
