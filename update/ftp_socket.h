#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "update/ftp.h"

// The program's FTP client: the logon data, one logon operation, what the
// component reports through its events, and an optional time-stamped
// protocol log (nothing attaches one in the player; tests do).
class FtpSocket : public FTP {
public:
    FtpSocket();
    ~FtpSocket() override;

    // 0 on success, else the code of the step that failed; errorText names it.
    int Logon(std::string& errorText);

    // Writes the last-error line when a log is attached and the component
    // holds a last-error text.
    void LogLastError();

    int OnDirEntry(const char* entry) override;
    int OnEndTransfer(int) override;
    int OnError(int code, const char* description) override;
    int OnProtocolTrail(int direction, const char* message) override;
    int OnStartTransfer(int) override;
    int OnTransfer(int, int64_t bytes, int, const char*, int) override;

    std::function<void(const char* entry, FtpSocket& socket)> m_dirEntryHandler;
    std::function<void(int64_t bytes)> m_progressHandler;
    int64_t m_bytesTransferred = 0;
    int32_t m_transferDone = 0;
    std::FILE* m_protocolLog = nullptr;
    int32_t m_passiveMode = 0;
    int64_t m_bytesReported = 0;
    std::string m_remoteHost;
    std::string m_logonName;
    std::string m_password;
    std::string m_lastErrorText;
    int32_t m_lastErrorCode = 0;
};
