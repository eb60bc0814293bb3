/*
 * Writes an output so that its target appears only when complete. An OutputFile registers its
 * temporary path in a slot, opens the checked stream on it, and on commit closes the stream and
 * moves the file over the target; on every other way out, discard removes it. CheckedFileStream
 * keeps its first error until the close, so one test at commit covers all earlier writes. The
 * slots are shared by all renders and the interruption handlers, and hold a path for as long as
 * its file may need removing.
 */
#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <system_error>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <unistd.h>
#endif

//==============================================================================
bool CheckedFileStream::open (const juce::File& path)
{
#if JUCE_WINDOWS
    file = _wfopen (path.getFullPathName().toWideCharPointer(), L"wb");
#else
    file = std::fopen (path.getFullPathName().toRawUTF8(), "wbx"); // never an existing file
#endif
    failed = file == nullptr;
    if (failed)
        errorMessage = std::strerror (errno);
    else
        std::setvbuf (file, nullptr, _IOFBF, 1 << 20); // a render writes megabytes: few, large writes
    return ! failed;
}

// Keeps the message of the first failure, since later ones are mostly its consequences. It returns
// false so that callers can write "succeeded || fail()", and must run before anything else changes
// errno.
bool CheckedFileStream::fail()
{
    if (! failed)
        errorMessage = std::strerror (errno);
    failed = true;
    return false;
}

// Buffered data may reach the disk only here, so a full disk can show up this late. The file is
// closed even if the flush failed, and a second call just repeats the result.
bool CheckedFileStream::close()
{
    if (file == nullptr)
        return ! failed;

    const bool flushed = std::fflush (file) == 0;
    if (! flushed)
        fail();
    if (std::fclose (file) != 0)
        fail();
    file = nullptr;
    return ! failed;
}

void CheckedFileStream::flush()
{
    if (file != nullptr && std::fflush (file) != 0)
        fail();
}

juce::int64 CheckedFileStream::getPosition()
{
#if JUCE_WINDOWS
    return file != nullptr ? _ftelli64 (file) : 0;
#else
    return file != nullptr ? (juce::int64) ftello (file) : 0;
#endif
}

bool CheckedFileStream::setPosition (juce::int64 position)
{
    if (file == nullptr || failed)
        return false;
#if JUCE_WINDOWS
    return _fseeki64 (file, position, SEEK_SET) == 0 || fail();
#else
    return fseeko (file, (off_t) position, SEEK_SET) == 0 || fail();
#endif
}

bool CheckedFileStream::write (const void* data, size_t numBytes)
{
    // After a failure nothing more is written or moved, so a writer that ignores the result cannot
    // hide it.
    if (file == nullptr || failed)
        return false;
    return std::fwrite (data, 1, numBytes, file) == numBytes || fail();
}

//==============================================================================
namespace
{
    // The temporary files in progress, for the interruption handlers: plain pointers to paths that
    // live as long as their slot is taken, read without locks.
    constexpr int maxSlots = 1024;
    std::atomic<const char*> slots[maxSlots];
    std::atomic<bool> interruptionRequested { false };

    // Claims the first free slot without a lock, or returns -1 when all are taken; the file is
    // then left to discard alone.
    int takeSlot (const char* path)
    {
        for (int i = 0; i < maxSlots; ++i)
        {
            // Set again for each slot, because a failed exchange overwrites it with the path found
            // there.
            const char* expected = nullptr;
            if (slots[i].compare_exchange_strong (expected, path))
                return i;
        }
        return -1;
    }

   #if JUCE_WINDOWS
    BOOL WINAPI onConsoleInterrupt (DWORD)
    {
        // The renders see the request between blocks and remove their files themselves (an open
        // file cannot be deleted from here); the process ends when they are done.
        interruptionRequested = true;
        // Returning FALSE passes the event on to the default handler, which ends the process, so
        // this wait gives the renders up to 30 seconds to clean up.
        Sleep (30000);
        return FALSE;
    }
   #else
    void onInterrupt (int signalNumber)
    {
        interruptionRequested = true;
        // Only atomic loads and unlink are used, which a signal handler may call; allocating or
        // locking here could deadlock.
        for (auto& slot : slots)
            if (const char* path = slot.load())
                ::unlink (path);

        // With the default action restored, raising the signal again ends the process as
        // interrupted, which is what a calling shell expects to see.
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }
   #endif
}

void OutputFile::installInterruptHandlers()
{
#if JUCE_WINDOWS
    SetConsoleCtrlHandler (onConsoleInterrupt, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
#endif
}

bool OutputFile::interrupted() noexcept { return interruptionRequested.load(); }

//==============================================================================
OutputFile::OutputFile (const juce::File& targetFile)
    : target (targetFile)
{
    // Unique among the renders running at once (a batch's threads) and between processes.
    static std::atomic<juce::uint32> counter { 0 };
    // The random half separates processes and the counter separates renders within one: 0x1a2b3c4d
    // and 1 give the suffix 1a2b3c4d00000001.
    const auto unique = ((juce::uint64) std::random_device {}() << 32) | counter++;
    const auto suffix = juce::String::toHexString ((juce::int64) unique).paddedLeft ('0', 16);
    // The same folder means the same volume, which the replacing move in commit needs.
    temporary = target.getSiblingFile ("." + target.getFileName() + "." + suffix + ".part");
    pathForHandler = temporary.getFullPathName().toStdString();
}

OutputFile::~OutputFile()
{
    if (! committed)
        discard();
}

bool OutputFile::open (juce::String& error)
{
    const auto folder = target.getParentDirectory();
    if (target.isDirectory())
    {
        error = target.getFullPathName() + " is a folder";
        return false;
    }
    if (! folder.isDirectory())
    {
        error = "output folder does not exist: " + folder.getFullPathName();
        return false;
    }

    // Taken before the file exists, so no interruption can fall between its creation and its
    // registration.
    slot = takeSlot (pathForHandler.c_str());
    if (! out.open (temporary))
    {
        error = "cannot write to " + folder.getFullPathName() + ": " + out.errorText();
        discard();
        return false;
    }
    return true;
}

bool OutputFile::commit (juce::String& error)
{
    if (! out.close())
    {
        error = "writing " + target.getFullPathName() + " failed: " + out.errorText();
        discard();
        return false;
    }

    // A replacing move: the target is never missing, and an existing one stays until the new one is complete.
#if JUCE_WINDOWS
    const bool moved = MoveFileExW (temporary.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    const auto reason = juce::String (std::system_category().message ((int) GetLastError()));
#else
    const bool moved = std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    // Read straight after the move, before another call can change it; it means something only if
    // the move failed.
    const auto reason = juce::String (std::strerror (errno));
#endif
    if (! moved)
    {
        error = "cannot move the result into " + target.getFullPathName() + ": " + reason;
        discard();
        return false;
    }

    // The slot is released after the move, so an interruption before it still removes the
    // temporary file, and one after it finds nothing under that name.
    committed = true;
    if (slot >= 0)
        slots[slot] = nullptr;
    slot = -1;
    return true;
}

// May run twice, as when open fails and the destructor follows. The file is closed first because
// Windows does not delete an open one, and the slot is freed last.
void OutputFile::discard()
{
    out.close();
    temporary.deleteFile();
    if (slot >= 0)
        slots[slot] = nullptr;
    slot = -1;
}
