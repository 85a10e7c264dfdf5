/*
 * Adds to the FTP base a logon in named steps, fields that hold what its events reported, and log
 * lines. Logon hands the public logon fields to the base setters and then connects, so they must
 * be filled beforehand. The base raises the events during its calls; they update the fields, call
 * the two handlers and write to the log while m_protocolLog is set.
 */
#include "update/ftp_socket.h"

#include "util/dates.h"
#include "util/guarded_buffer.h"

namespace {

constexpr uint32_t kStampBlockSize = 25;

void DoNothing(int64_t) {}

// The protocol log's time stamp ("1:05:09 PM") in a guarded block; the
// caller writes its line, then releases the block with the guard test.
class TimeStamp {
public:
    TimeStamp() : m_block(NewGuardedBlock(kStampBlockSize))
    {
        if (m_block != nullptr) {
            TimeOfDayText(SecondsSinceMidnight(), m_block, kTime12HourWithSeconds);
        }
    }
    // Must pass the same size as the allocation did, as both describe one block.
    ~TimeStamp() { ReleaseGuardedBlock(m_block, kStampBlockSize); }
    TimeStamp(const TimeStamp&) = delete;
    TimeStamp& operator=(const TimeStamp&) = delete;
    // Without a block a single space stands in, so the log line is still written.
    const char* Text() const { return m_block != nullptr ? m_block : " "; }

private:
    char* m_block;
};

const char* TrailLabel(int direction)
{
    switch (direction) {
    case FTP::kClient: return "Client";
    case FTP::kServer: return "Server";
    default: return "Info";
    }
}

} // namespace

FtpSocket::FtpSocket() : m_progressHandler(&DoNothing) {}

FtpSocket::~FtpSocket()
{
    // The object closes the log, so whoever attached the stream must not close it as well.
    if (m_protocolLog != nullptr) {
        std::fclose(m_protocolLog);
        m_protocolLog = nullptr;
    }
}

int FtpSocket::Logon(std::string& errorText)
{
    m_transferDone = 0;
    m_lastErrorText.clear();
    m_lastErrorCode = 0;
    // A progress handler set before the logon is lost here and has to be set afterwards; the
    // directory-entry handler is kept.
    m_progressHandler = &DoNothing;

    // The order matters: the base reads host, name and password when it connects, so that step
    // comes last. It is written FTP::Logon because the overload in this class hides the base's.
    const struct {
        std::function<int()> step;
        const char* failure;
    } steps[] = {
        {[this] { return SetRemoteHost(m_remoteHost); }, "Error %d Setting Remote Host"},
        {[this] { return SetUser(m_logonName); }, "Error %d Setting Logon Name"},
        {[this] { return SetPassword(m_password); }, "Error %d Setting Password"},
        {[this] { return FTP::Logon(); }, "Error %d Logon"},
    };
    for (const auto& step : steps) {
        if (const int code = step.step(); code != 0) {
            // Code 67 in the last step, for example, gives "Error 67 Logon".
            char text[64];
            std::snprintf(text, sizeof text, step.failure, code);
            errorText = text;
            LogLastError();
            return code;
        }
    }
    errorText.clear();
    return 0;
}

void FtpSocket::LogLastError()
{
    TimeStamp stamp;
    const char* lastError = GetLastError();
    if (m_protocolLog != nullptr && lastError != nullptr) {
        std::fprintf(m_protocolLog, "%s: Vesk Error -  %s\n", stamp.Text(), lastError);
    }
}

int FtpSocket::OnDirEntry(const char* entry)
{
    // Calling an empty std::function would throw, so entries are dropped while no handler is set.
    if (m_dirEntryHandler) {
        m_dirEntryHandler(entry, *this);
    }
    return 0;
}

int FtpSocket::OnStartTransfer(int)
{
    m_transferDone = 0;
    return 0;
}

int FtpSocket::OnEndTransfer(int)
{
    m_transferDone = 1;
    return 0;
}

int FtpSocket::OnTransfer(int, int64_t bytes, int, const char*, int)
{
    // One count is set before the handler and the other after it, so inside the handler their
    // difference is what came since the last report: going from 1000 to 1500 it sees 1500 reported
    // and 1000 transferred.
    m_bytesReported = bytes;
    if (m_progressHandler) {
        m_progressHandler(bytes);
    }
    m_bytesTransferred = bytes;
    return 0;
}

int FtpSocket::OnError(int code, const char* description)
{
    m_lastErrorText = description != nullptr ? description : "";
    m_lastErrorCode = code;
    TimeStamp stamp;
    if (m_protocolLog != nullptr) {
        std::fprintf(m_protocolLog, "\n\n%s: Error - %d - %s\n\n", stamp.Text(), m_lastErrorCode,
                     m_lastErrorText.c_str());
        // The base stored its text before raising this event, so the line added here already tells
        // of the new error.
        LogLastError();
    }
    return 0;
}

int FtpSocket::OnProtocolTrail(int direction, const char* message)
{
    TimeStamp stamp;
    if (m_protocolLog != nullptr) {
        std::fprintf(m_protocolLog, "%s: %s - %s\n", stamp.Text(), TrailLabel(direction), message);
        // The base keeps its last error, so after a failure every further trail line is followed
        // by that error again.
        LogLastError();
    }
    return 0;
}
