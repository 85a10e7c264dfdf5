/*
 * Sends and receives command frames over a UDP socket. Received datagrams are appended to
 * rawBuffer and treated as one byte stream, so a frame may span several datagrams and a datagram
 * may hold several frames. OnDataIn drives that path: it checks the sender, drops a stale partial
 * frame, and lets ReadStream cut out frames, which Deliver hands to frameCallback one at a time.
 * Sending goes from XmitAll to XmitFrame, while OnReadyToSend and OnError repeat a frame through
 * resendLength and lastXmitLength. Open must succeed before XmitFrame sends anything.
 */
#include "net/datagram_endpoint.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/command_codes.h"
#include "net/command_frame.h"
#include "util/event_line.h"
#include "util/millisecond_clock.h"
#include "util/tcpip_error_log.h"

DatagramSocketAllRcvAllXmit g_commandPort;
DatagramSocketAllRcvAllXmit g_announcePort;

namespace {

// Room for two frames of the largest size, 5120 bytes each.
constexpr int kMinBufferSize = 10240;

// Formats a log message into a fixed area and logs it; a text longer than
// the area (an error description from the system) is cut.
void LogFaultV(bool toJournal, const char* format, va_list arguments)
{
    char message[kTcpIpLogLineArea];
    std::vsnprintf(message, sizeof message, format, arguments);
    LogTcpIpError(message, toJournal);
}

// For socket and sending faults, which also go to the journal; FramingFault keeps its lines out of
// it. The attribute lets the compiler check the arguments against the format.
__attribute__((format(printf, 1, 2))) void LogFault(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogFaultV(true, format, arguments);
    va_end(arguments);
}

// Whether the bytes begin with one whole valid frame.
bool StartsWithWholeFrame(const uint8_t* data, size_t length)
{
    return length >= kMinExaminableBytes && ExamineFrame(std::span(data, length)).status == FrameStatus::Ok;
}

// Asks for a buffer size and raises it to the minimum when below.
void RaiseBufferSize(UDPPort& port, const char* name)
{
    // Config with a bare name asks for the value, with "name=value" it sets it. A reply of "8192"
    // is raised to 10240, "65536" is left alone, and text that is no number counts as 0 and is
    // raised.
    char reply[32];
    port.Config(name, reply, sizeof reply);
    if (std::strtoul(reply, nullptr, 10) < static_cast<unsigned long>(kMinBufferSize)) {
        char setting[64];
        std::snprintf(setting, sizeof setting, "%s=%d", name, kMinBufferSize);
        port.Config(setting, nullptr, 0);
    }
}

} // namespace

int DatagramSocketAllRcvAllXmit::Open(const char* host, uint16_t port)
{
    // An open port is left as it is, even when another host or port is asked for.
    if (isOpen != 0) {
        return 0;
    }
    if (host == nullptr) {
        host = "";
    }
    std::snprintf(localHost, sizeof localHost, "%s", host);

    if (const int e = SetLocalHost(host); e != 0) {
        LogFault("%d Error - DataGram SetLocalHost\n\n", e);
    }
    if (const int e = SetLocalPort(port); e != 0) {
        LogFault("%d Error - DataGram SetLocalPort\n\n", e);
    }
    RaiseBufferSize(*this, "OutBufferSize");
    char setting[64];
    std::snprintf(setting, sizeof setting, "MaxPacketSize=%d", static_cast<int>(kMaxFrameSize));
    Config(setting, nullptr, 0);
    RaiseBufferSize(*this, "InBufferSize");
    std::snprintf(setting, sizeof setting, "UseConnection=%d", 0);
    Config(setting, nullptr, 0);
    SetDontRoute(true);
    SetAcceptData(true);
    // On failure isOpen stays 0, which is what makes the listener loop try Open again later.
    if (SetActive(true) != 0) {
        return 1;
    }
    isOpen = 1;
    return 0;
}

void DatagramSocketAllRcvAllXmit::Close()
{
    if (isOpen != 0) {
        SetActive(false);
        isOpen = 0;
        // With no last frame on record, an error reported after closing does not send one again.
        lastXmitLength = 0;
    }
}

int DatagramSocketAllRcvAllXmit::XmitAll(const uint8_t* payload, uint16_t length)
{
    // Computed as int, so a 16-bit length near its maximum cannot wrap past the check. The largest
    // payload that passes is 5108 bytes, 5120 with the overhead.
    const int frameSize = length + static_cast<int>(kFrameOverhead);
    if (frameSize > static_cast<int>(kMaxFrameSize)) {
        LogFault("Xmit All Datagram Size %d Larger Than Buffer %d\n\n", frameSize, static_cast<int>(kMaxFrameSize));
        return 1;
    }
    if (const int e = SetRemoteHost(kBroadcastAddress); e != 0) {
        LogFault("%d Error - All DataGram SetLocalHost\n\n", e);
        return 1;
    }
    if (const int e = SetRemotePort(kServerAnnouncePort); e != 0) {
        LogFault("%d Error - All DataGram SetLocalPort\n\n", e);
        return 1;
    }
    BuildFrame(AxoCmd2Server_NodeHello, std::span(payload, length), xmitFrame);
    return XmitFrame(static_cast<uint16_t>(frameSize));
}

// Sends the frame already standing in xmitFrame. A return of 1 means that no send was tried; a
// timeout or a send error is logged and still returns 0.
int DatagramSocketAllRcvAllXmit::XmitFrame(uint16_t absoluteLength)
{
    if (isOpen == 0) {
        LogFault("All DataGram Xmit and NO Connection\n\n");
        return 1;
    }
    if (absoluteLength > kMaxFrameSize) {
        LogFault("Xmit All Datagram Size1 %d Langer Than Buffer %d\n\n", absoluteLength,
                 static_cast<int>(kMaxFrameSize));
        return 1;
    }
    xmitStartTime = timeGetTime();
    for (;;) {
        lastXmitLength = absoluteLength;
        // Set before the send, so that OnReadyToSend finds the frame if it is called while
        // DoEvents runs below.
        resendLength = absoluteLength;
        const int result = SetDataToSend(xmitFrame, absoluteLength);
        if (result == kWouldBlock) {
            DoEvents();
            if (timeGetTime() - xmitStartTime > 1000) {
                LogFault("Xmit All DataGram TimeOut of 1 sec\n\n");
                return 0;
            }
            continue;
        }
        if (result == 0) {
            // Cleared before DoEvents, or a ready event handled there would send the frame a
            // second time. lastXmitLength stays set for OnError.
            resendLength = 0;
            DoEvents();
            return 0;
        }
        LogFault("%d Error - XmitMsg\n\n", result);
        return 0;
    }
}

int DatagramSocketAllRcvAllXmit::OnReadyToSend()
{
    if (resendLength != 0) {
        SetDataToSend(xmitFrame, static_cast<size_t>(resendLength));
        resendLength = 0;
    }
    return 0;
}

int DatagramSocketAllRcvAllXmit::OnError(int code, const char* description)
{
    LogFault("%d %s\n\n", code, description != nullptr ? description : "");
    if (lastXmitLength != 0) {
        resendLength = lastXmitLength;
        // Cleared before the resend, so an error caused by the repeated frame does not start
        // another repeat.
        lastXmitLength = 0;
        OnReadyToSend(); // the last frame goes out once more
    }
    return 0;
}

// Used when a start marker was good but the frame behind it was not. Only the marker goes, not the
// declared length, since that length may be wrong and a good frame may begin within it. The caller
// must have at least three bytes buffered.
void DatagramSocketAllRcvAllXmit::DropStartMarker()
{
    // Dropping the three marker bytes makes the next pass search for the
    // next start marker from there.
    std::memmove(rawBuffer, rawBuffer + kMarkerSize, static_cast<size_t>(rawLength) - kMarkerSize);
    rawLength -= static_cast<int>(kMarkerSize);
}

void DatagramSocketAllRcvAllXmit::Deliver(uint16_t absoluteLength, const char* source)
{
    // The payload is copied out first, because the move below overwrites its place in rawBuffer.
    // ReadStream has set rxLength and rxCommand by now.
    std::memcpy(rxPayload, rawBuffer + kPayloadOffset, rxLength);
    std::memmove(rawBuffer, rawBuffer + absoluteLength, static_cast<size_t>(rawLength) - absoluteLength);
    // The frame is off the buffer before the callback runs, so rawBuffer and rawLength already
    // agree about what remains.
    rawLength -= absoluteLength;
    if (frameCallback) {
        std::snprintf(sourceAddress, sizeof sourceAddress, "%.24s", source != nullptr ? source : "");
        sourcePort = m_datagramSourcePort;
        frameCallback();
    }
}

// Logs each fault but only marks the datagram, so one with several faults counts once in
// ReportFramingFaults.
void DatagramSocketAllRcvAllXmit::FramingFault(const char* format, ...)
{
    m_datagramFaulty = true;
    va_list arguments;
    va_start(arguments, format);
    LogFaultV(false, format, arguments);
    va_end(arguments);
}

void DatagramSocketAllRcvAllXmit::ReportFramingFaults(const char* source, uint32_t now)
{
    if (!m_datagramFaulty) {
        return;
    }
    m_datagramFaulty = false;
    m_faultReport.Count(now, source != nullptr ? source : "?");
}

void DatagramSocketAllRcvAllXmit::WriteFaultReport(uint64_t count, const char* since, const char* last)
{
    EventLine("%llu datagram(s) with framing faults (see AXO_ErrorTcpIp) since %s, the last from %s",
              static_cast<unsigned long long>(count), since, last);
}

void DatagramSocketAllRcvAllXmit::DropStalePartialFrame(const uint8_t* data, size_t length, uint32_t now)
{
    if (rawLength == 0) {
        return;
    }
    // An unfinished frame is kept only while the new datagram could continue it. One that starts
    // with a whole valid frame is not its rest, and waiting longer than the limit ends it too. The
    // unsigned difference stays right when the clock wraps around.
    if (!StartsWithWholeFrame(data, length) && now - m_partialSince < kPartialFrameLimitMs) {
        return; // most likely its rest
    }
    // Only for the log line: the length the partial frame declared, or 0 when its marker and
    // length are not all there. Bytes 0x20 0x03 give 800.
    const int declared = rawLength >= 5 && rawBuffer[0] == 'Q' && rawBuffer[1] == 'Z' && rawBuffer[2] == 'S'
                             ? rawBuffer[3] | rawBuffer[4] << 8
                             : 0;
    FramingFault("DataGram Frame Dropped, Abs Size %d, Have %d\n\n", declared, rawLength);
    rawLength = 0;
}

int DatagramSocketAllRcvAllXmit::OnDataIn(const uint8_t* data, size_t length, const char* source, uint16_t port)
{
    // Refused senders are turned away before any state changes, so they cannot disturb a partial
    // frame from an accepted one.
    if (senderCheck != nullptr && !senderCheck(source)) {
        return 0;
    }
    m_datagramSourcePort = port;
    const uint32_t now = clock();
    DropStalePartialFrame(data, length, now);
    const bool partialBefore = rawLength > 0;
    bool frontMoved = false; // a frame was delivered or bytes dropped from the front
    ReadStream(data, length, source, frontMoved);
    // The time is renewed only when the leftover bytes are the start of a new frame. Datagrams
    // that merely add to the same unfinished frame do not extend its limit.
    if (rawLength > 0 && (!partialBefore || frontMoved)) {
        m_partialSince = now; // a new unfinished frame begins with this datagram
    }
    ReportFramingFaults(source, now);
    return 0;
}

// Appends the datagram, then takes frames off the front until too few bytes remain or the front
// frame is incomplete. Each further pass has removed bytes from the front, so the loop ends.
void DatagramSocketAllRcvAllXmit::ReadStream(const uint8_t* data, size_t length, const char* source, bool& frontMoved)
{
    size_t n = length;
    if (static_cast<size_t>(rawLength) + n > kRawBufferSize) {
        FramingFault("All DataGram Raw Buff Size too Small. Current Raw Len = %d, Msg Len = %d, Buff Size = %d\n\n",
                     rawLength, static_cast<int>(n), static_cast<int>(kRawBufferSize));
        // Only as much of the datagram as fits below kRawBufferLimit is taken; the rest of it is
        // lost, and the markers let the loop find its place again.
        n = rawLength < static_cast<int>(kRawBufferLimit) ? kRawBufferLimit - static_cast<size_t>(rawLength) : 0;
    }
    if (n > 0) {
        std::memcpy(rawBuffer + rawLength, data, n);
        rawLength += static_cast<int>(n);
    }

    while (rawLength >= static_cast<int>(kMinExaminableBytes)) {
        const std::span<const uint8_t> buffered(rawBuffer, static_cast<size_t>(rawLength));
        const FrameCheck check = ExamineFrame(buffered);
        if (check.status == FrameStatus::Incomplete) {
            break; // the rest of the frame comes with a later datagram
        }
        if (check.status == FrameStatus::Ok) {
            rxLength = check.messageLength;
            rxCommand = check.command;
            frontMoved = true;
            Deliver(check.absoluteLength, source);
            continue;
        }
        frontMoved = true;
        switch (check.fault) {
        case FrameFault::StartMarker: {
            FramingFault("All DataGram Header Bad %d, %d, %d\n\n", check.marker[0], check.marker[1], check.marker[2]);
            // The front is known not to be a marker, so a find is at offset 1 or later and the
            // buffer shrinks. With "ab" before a marker, two bytes are dropped and the next pass
            // examines the frame.
            const size_t at = FindStartMarker(buffered);
            if (at >= buffered.size()) {
                FramingFault("NULL DataGram Buffer\n\n");
                rawLength = 0;
                return;
            }
            std::memmove(rawBuffer, rawBuffer + at, buffered.size() - at);
            rawLength -= static_cast<int>(at);
            break;
        }
        case FrameFault::EndMarker:
            FramingFault("All DataGram End Header Bad %d, %d, %d, Abs Size %d, Cmd %d\n\n", check.marker[0],
                         check.marker[1], check.marker[2], check.absoluteLength, check.command);
            DropStartMarker();
            break;
        case FrameFault::MessageLengthBeyondFrame:
            FramingFault("All DataGram Msg Len %d > Abs Len %d\n\n", check.messageLength, check.absoluteLength);
            DropStartMarker();
            break;
        case FrameFault::Command:
            FramingFault("All DataGram Cmd Bad %d\n\n", check.command);
            DropStartMarker();
            break;
        case FrameFault::AbsoluteLength:
            FramingFault("All DataGram Abs Len Bad %d\n\n", check.absoluteLength);
            DropStartMarker();
            break;
        case FrameFault::MessageLengthIntoMarkers:
            FramingFault("All DataGram Msg Len %d > Abs Len %d - 12\n\n", check.messageLength, check.absoluteLength);
            DropStartMarker();
            break;
        // ExamineFrame gives a fault with every Bad verdict, so this is not reached; returning
        // keeps the loop from spinning on bytes that nothing removed.
        case FrameFault::None:
            return;
        }
    }
}
