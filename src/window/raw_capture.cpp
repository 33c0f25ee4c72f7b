#include "window/raw_capture.h"

namespace tolvanic {

void RawCapture::notify(ViewChange change, const std::string &line)
{
    if (m_onView)
        m_onView(change, line);
}

void RawCapture::recordSentence(const std::string &sentence, bool showData, bool capture)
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
    if (m_view.size() > kMaxViewLines)
        m_view.pop_front();
    notify(ViewChange::Appended, sentence);

    if (!capture || !m_file.isOpen())
        return;
    // Written per line: a failure belongs to the sentence that caused it, and a capture that
    // ends in a crash keeps what was received. A full disk keeps whole lines only, so the
    // capture goes on cleanly once space returns.
    m_fileLine.assign(sentence).append("\r\n");
    if (const int err = appendWhole(m_file.get(), m_fileLine))
        m_writeError = FileError::fromErrno(err, kCaptureFileName);
}

std::optional<FileError> RawCapture::takeWriteError()
{
    std::optional<FileError> e = std::move(m_writeError);
    m_writeError.reset();
    return e;
}

void RawCapture::openFile(const std::string &directory)
{
    m_seconds = 0;
    m_file.close();
    m_file = openOutputFile(pathInFolder(directory, kCaptureFileName), OutputOpening::CreateOrEmpty, kCaptureFileName);
}

void RawCapture::closeFile()
{
    if (const int err = m_file.close())
        throw FileError::fromErrno(err, kCaptureFileName);
}

bool RawCapture::secondTick(DisplayFields &display)
{
    ++m_seconds;
    const bool untick = m_seconds >= kCaptureTicks;
    if (m_seconds > kMaxCaptureSeconds)
        m_seconds = kMaxCaptureSeconds;
    display.set(Field::CaptureSeconds, std::to_string(m_seconds));
    return untick;
}

void RawCapture::clearView()
{
    m_view.clear();
    notify(ViewChange::Cleared, {});
}

} // namespace tolvanic
