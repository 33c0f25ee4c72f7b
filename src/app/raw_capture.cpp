/*
 * Keeps the newest receiver sentences in a bounded list for display and appends them to a capture
 * file while one is open. A sentence goes to the list and its listener first and to the file last;
 * with showData off it reaches neither. Failures to open or close the file are thrown, whereas a
 * failed write is stored until takeWriteError collects it, so receiving goes on.
 */
#include "app/raw_capture.h"

#include <cerrno>

namespace tolvanic {

RawCapture::~RawCapture()
{
    if (m_file)
        std::fclose(m_file);
}

void RawCapture::notify(ViewChange change, const std::string &line)
{
    if (m_onView)
        m_onView(change, line);
}

void RawCapture::RecordRawSentence(const std::string &sentence, bool showData, bool capture)
{
    if (!showData)
        return;
    // One burst of the receiver begins with its VTG line, so the view holds about one burst.
    if (sentence.find("VTG") != std::string::npos) {
        m_view.clear();
        notify(ViewChange::Cleared, {});
    }
    if (sentence.empty())
        return;
    m_view.push_back(sentence);
    // One sentence is added per call, so dropping one keeps the limit.
    if (m_view.size() > kMaxViewLines)
        m_view.pop_front();
    notify(ViewChange::Appended, sentence);

    if (!capture || m_file == nullptr)
        return;
    // Flushed per line: a failure belongs to the sentence that caused it, and a capture that
    // ends in a crash keeps what was received.
    std::fwrite(sentence.data(), 1, sentence.size(), m_file);
    std::fputs("\r\n", m_file);
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) {
        // errno is copied first because later library calls may change it; clearerr then lets the
        // next sentence be judged on its own.
        const int err = errno;
        std::clearerr(m_file);
        m_writeError = FileError::fromErrno(err, kCaptureFileName);
    }
}

std::optional<FileError> RawCapture::takeWriteError()
{
    std::optional<FileError> e = std::move(m_writeError);
    // A moved-from optional still counts as filled, so without the reset the same error would be
    // reported again.
    m_writeError.reset();
    return e;
}

void RawCapture::OpenCaptureFile(const std::string &directory)
{
    m_seconds = 0;
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    std::string path = directory;
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    path += kCaptureFileName;
    // "w" empties an existing file, so each capture starts afresh; "e" keeps the handle from being
    // inherited by programs started with exec.
    m_file = std::fopen(path.c_str(), "wbe");
    if (m_file == nullptr)
        throw FileError::fromErrno(errno, kCaptureFileName);
}

void RawCapture::CloseCaptureFile()
{
    if (m_file == nullptr)
        return;
    std::FILE *f = m_file;
    // Cleared before anything can throw, so the destructor does not close the file a second time.
    m_file = nullptr;
    const bool flushed = std::fflush(f) == 0;
    // fclose may overwrite errno, so the flush's own reason is kept for the throw below.
    const int err = errno;
    if (std::fclose(f) != 0 || !flushed)
        throw FileError::fromErrno(flushed ? errno : err, kCaptureFileName);
}

bool RawCapture::Timer1Timer(DisplayFields &display)
{
    ++m_seconds;
    const bool untick = m_seconds >= kCaptureTicks;
    if (m_seconds > kMaxCaptureSeconds)
        m_seconds = kMaxCaptureSeconds;
    display.set(Field::CaptureSeconds, std::to_string(m_seconds));
    return untick;
}

void RawCapture::Clear1Click()
{
    m_view.clear();
    notify(ViewChange::Cleared, {});
}

} // namespace tolvanic
