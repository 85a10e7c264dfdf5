#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "net/protocol_limits.h"
#include "net/udp_port.h"
#include "util/millisecond_clock.h"
#include "util/counted_report.h"

// The program's UDP endpoint: broadcasts command frames and turns the stream
// of received datagrams back into whole frames, handed one at a time to the
// frame callback. Every fault goes as one line to the TCP/IP error log;
// nothing is thrown or shown. All buffers are fixed arrays inside the
// instance: receiving, reassembling and delivering allocate nothing.
//
// A frame may come in several datagrams, but an unfinished one never holds
// the stream: it is dropped ("DataGram Frame Dropped") when a datagram comes
// that is a whole frame by itself, or when it has waited kPartialFrameLimitMs
// for its rest. Framing faults reach the journal at most once a minute, with
// their count and the last sender; the fault log gets every one.
class DatagramSocketAllRcvAllXmit : public UDPPort {
public:
    static constexpr int kAddressTextLength = 24;
    static constexpr uint32_t kPartialFrameLimitMs = 500;
    static constexpr uint32_t kFaultReportIntervalMs = 60000;

    // Reads the delivered frame from the same instance (rxCommand, rxLength,
    // rxPayload, sourceAddress).
    using FrameCallback = std::function<void()>;
    // Whether datagrams from this sender (dotted text) are taken at all; a
    // refused one is dropped before it joins the byte stream, so a stranger
    // can neither send a frame nor damage one in the making.
    using SenderCheck = bool (*)(const char* sourceAddress);

    // 0 = open (also when it already was), 1 = activation refused.
    int Open(const char* localHost, uint16_t localPort);
    void Close();

    // Broadcasts a 102 frame with this payload to 255.255.255.255:4357.
    // 1 = refused before the frame reached the component, else XmitFrame's result.
    int XmitAll(const uint8_t* payload, uint16_t length);

    // Sends the frame already built in xmitFrame. 1 = refused (not open, too
    // large); 0 = handed over, or given up with a logged fault.
    int XmitFrame(uint16_t absoluteLength);

    int OnDataIn(const uint8_t* data, size_t length, const char* sourceAddress, uint16_t sourcePort) override;
    int OnError(int code, const char* description) override;
    int OnReadyToSend() override;

    char sourceAddress[kAddressTextLength + 1] = {}; // sender of the last delivered frame
    uint16_t sourcePort = 0;                         // and its port
    char localHost[kAddressTextLength + 1] = {};     // address given to the last Open
    std::atomic<int> isOpen{0}; // read by other threads that wait for the listener to be up
    int lastXmitLength = 0; // frame last handed to the component; 0 = none
    int resendLength = 0;   // frame waiting for ready-to-send; 0 = none
    uint32_t xmitStartTime = 0;
    uint16_t rxCommand = 0;
    uint16_t rxLength = 0;
    int rawLength = 0;
    uint8_t rawBuffer[kRawBufferSize] = {};
    uint8_t rxPayload[kMaxFrameSize] = {}; // the callback may write a NUL at rxLength
    uint8_t xmitFrame[kMaxFrameSize] = {};
    FrameCallback frameCallback;
    SenderCheck senderCheck = nullptr; // none: every sender
    uint32_t (*clock)() = &timeGetTime; // milliseconds; tests give their own

private:
    void DropStartMarker();
    void Deliver(uint16_t absoluteLength, const char* source);
    // An unfinished frame waits and this datagram starts a whole frame, or
    // the wait has been too long: the unfinished one goes.
    void DropStalePartialFrame(const uint8_t* data, size_t length, uint32_t now);
    // A fault of the received stream: to the fault log, and counted for the
    // journal's once-a-minute report.
    __attribute__((format(printf, 2, 3))) void FramingFault(const char* format, ...);
    void ReportFramingFaults(const char* source, uint32_t now);
    // Appends the datagram to the stream and delivers every whole frame.
    void ReadStream(const uint8_t* data, size_t length, const char* source, bool& frontMoved);
    uint16_t m_datagramSourcePort = 0;
    uint32_t m_partialSince = 0;           // when the unfinished frame in rawBuffer began
    bool m_datagramFaulty = false;         // the datagram being read had a framing fault
    static void WriteFaultReport(uint64_t count, const char* since, const char* last);
    CountedReport m_faultReport{kFaultReportIntervalMs, &WriteFaultReport}; // faulty datagrams, told to the journal
};

// The program's two endpoints: commands on port 4311 (the listener thread's),
// the announcement and its answer on port 4359 (the GUI thread's).
extern DatagramSocketAllRcvAllXmit g_commandPort;
extern DatagramSocketAllRcvAllXmit g_announcePort;
