#pragma once
#include <cstdint>
#include <string>

typedef void CURL;

// The program's FTP component on libcurl: set the host, logon name and
// password, log on, list the logon directory by bare names, log off. It
// raises its events on the calling thread, during the call: one
// directory-entry event per name, the protocol trail (what the client sent,
// what the server answered, and libcurl's own notes), transfer start,
// progress and end, and errors with their code and text.
//
// Results: 0 for success, otherwise libcurl's error code of the failure.
// Every operation is bounded in time, so an unreachable server costs
// seconds. The password never appears in the protocol trail.
class FTP {
public:
    static constexpr long kConnectTimeoutSeconds = 3;
    static constexpr long kOperationTimeoutSeconds = 5;

    enum TrailDirection { kClient = 0, kServer = 1, kInfo = 2 };

    FTP();
    virtual ~FTP();
    FTP(const FTP&) = delete;
    FTP& operator=(const FTP&) = delete;

    // 1 = passive data connections (the default), 0 = active.
    int SetPassive(int on);
    // Kept for the owner's sake; the listing always asks for bare names.
    int SetFurtherSwitch(int on);
    int SetRemoteHost(const std::string& host);
    int SetUser(const std::string& logonName);
    int SetPassword(const std::string& password);

    // Connects to the host and logs on with the name and password.
    int Logon();
    // Lists the names in the logon directory, raising one directory-entry
    // event per name before it returns.
    int ListDirectory();
    // Ends the session; a new Logon may follow.
    int Logoff();

    // The component's last-error text, or nullptr when there is none.
    const char* GetLastError() const;

    virtual int OnConnectionStatus(const char*, int, const char*) { return 0; }
    virtual int OnDirEntry(const char*) { return 0; }
    virtual int OnEndTransfer(int) { return 0; }
    virtual int OnError(int, const char*) { return 0; }
    virtual int OnProtocolTrail(int, const char*) { return 0; }
    virtual int OnStartTransfer(int) { return 0; }
    virtual int OnTransfer(int, int64_t, int, const char*, int) { return 0; }

private:
    int Perform(bool listing);
    int Fail(int code);
    static int Trail(CURL*, int type, char* data, size_t size, void* self);
    static size_t Receive(char* data, size_t size, size_t count, void* self);
    static int Progress(void* self, int64_t downloadTotal, int64_t downloadNow, int64_t, int64_t);
    void DeliverLines(bool flushRest);

    CURL* m_curl = nullptr;
    bool m_passive = true;
    std::string m_host;
    std::string m_user;
    std::string m_password;
    std::string m_pending; // listing bytes not yet ending in a line feed
    bool m_hasLastError = false;
    std::string m_lastError;
    char m_errorBuffer[256] = {};
};
