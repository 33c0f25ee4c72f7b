#pragma once
// The raw data view (Memo2) and the start-up capture to "GPSDATA.txt". Std only: the window
// mirrors the view and ticks the boxes; everything that decides lives here.
#include "core/display_fields.h"
#include "core/errors.h"
#include "core/output_file.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace tolvanic {

inline constexpr const char *kCaptureFileName = "GPSDATA.txt";

class RawCapture {
public:
    // A receiver that never sends VTG would grow the view without end.
    static constexpr std::size_t kMaxViewLines = 500;
    static constexpr int kCaptureTicks = 30;
    static constexpr int kMaxCaptureSeconds = 100;

    enum class ViewChange { Cleared, Appended };
    using ViewHandler = std::function<void(ViewChange, const std::string &line)>;

    RawCapture() = default;
    RawCapture(const RawCapture &) = delete;
    RawCapture &operator=(const RawCapture &) = delete;

    void setViewHandler(ViewHandler h) { m_onView = std::move(h); }

    // One received line. A failed write of the capture file does not throw here: the sentence
    // must still reach the decoder, so the failure waits in takeWriteError().
    void recordSentence(const std::string &sentence, bool showData, bool capture);
    std::optional<FileError> takeWriteError();

    // Creates or empties the capture file in `directory` and restarts the seconds counter.
    // Throws FileError (also for a name that is not a regular file); the file then stays closed
    // and the capture writes nothing.
    void openFile(const std::string &directory);
    // Throws FileError when the close reports a failed write; the file is closed either way.
    void closeFile();
    bool captureFileOpen() const { return m_file.isOpen(); }

    // One second: counts, shows the count in the capture seconds field, and says whether the capture box must be
    // unticked now.
    bool secondTick(DisplayFields &display);
    int seconds() const { return m_seconds; }

    void clearView();
    const std::deque<std::string> &viewLines() const { return m_view; }

private:
    void notify(ViewChange change, const std::string &line);

    std::deque<std::string> m_view;
    ViewHandler m_onView;
    FileDescriptor m_file;
    std::string m_fileLine;
    int m_seconds = 0;
    std::optional<FileError> m_writeError;
};

} // namespace tolvanic
