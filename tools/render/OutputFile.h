#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

/** A file stream whose every write, seek, flush and the close are checked. */
class CheckedFileStream final : public juce::OutputStream
{
public:
    CheckedFileStream() = default;
    ~CheckedFileStream() override { close(); }

    bool open (const juce::File& file);
    /** Flushes and closes the file; false when that or anything before it failed. */
    bool close();
    bool hasFailed() const noexcept { return failed; }
    juce::String errorText() const { return errorMessage; }

    void flush() override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool fail();

    std::FILE* file = nullptr;
    bool failed = false;
    juce::String errorMessage;
};

/** The stream a JUCE writer owns and deletes: it passes everything to the renderer's own stream,
    so that the header the writer writes when it is deleted still lands in a checked stream.
*/
class BorrowedStream final : public juce::OutputStream
{
public:
    explicit BorrowedStream (juce::OutputStream& target) : out (target) {}
    void flush() override { out.flush(); }
    juce::int64 getPosition() override { return out.getPosition(); }
    bool setPosition (juce::int64 p) override { return out.setPosition (p); }
    bool write (const void* data, size_t n) override { return out.write (data, n); }

private:
    juce::OutputStream& out;
};

/** An output written under a hidden temporary name beside its target and moved over the target
    (replacing it) only by `commit`. The temporary file is removed when the object goes without a
    commit, and by SIGINT and SIGTERM (Ctrl-C and Ctrl-Break on Windows) while it exists.
*/
class OutputFile
{
public:
    explicit OutputFile (const juce::File& target);
    ~OutputFile();

    /** Creates the temporary file; false with a one-line reason. */
    bool open (juce::String& error);
    CheckedFileStream& stream() noexcept { return out; }
    /** Closes the stream (checked) and moves the file into place; false with a one-line reason. */
    bool commit (juce::String& error);

    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    /** Installs the handlers that remove the temporary files on an interruption. */
    static void installInterruptHandlers();
    /** True once an interruption was asked for (Windows finishes the renders' clean-up itself). */
    static bool interrupted() noexcept;

private:
    void discard();

    juce::File target, temporary;
    CheckedFileStream out;
    int slot = -1;
    bool committed = false;
    std::string pathForHandler;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
