/*
 * Wraps one libcurl handle and turns its callbacks into virtual events that a subclass overrides.
 * The setters store their values; Perform copies them to the handle and runs it, without a body
 * for a logon and with one for a listing. Listing bytes go from Receive into m_pending, and
 * DeliverLines cuts them into names for OnDirEntry. Errors go through Fail, which keeps the text,
 * raises OnError and passes the code back to the caller.
 */
#include "update/ftp.h"

#include <curl/curl.h>

#include <cstring>

namespace {

// A host is a name or address, with an optional port; nothing that could
// turn the address into another path, user or scheme.
bool UsableHost(const std::string& host)
{
    // The colon is not in the set, so "host:2121" passes with its port while "user@host" is
    // refused.
    return !host.empty() && host.find_first_of("/@?#\\ \t\r\n") == std::string::npos;
}

void Ensure(CURL*& curl)
{
    if (curl == nullptr) {
        // libcurl's global set-up has to come before the first handle; the static makes it run
        // once per process, however many objects there are.
        static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        (void)initialised;
        curl = curl_easy_init();
    }
}

} // namespace

FTP::FTP()
{
    Ensure(m_curl);
}

FTP::~FTP()
{
    if (m_curl != nullptr) {
        curl_easy_cleanup(m_curl);
    }
}

int FTP::SetPassive(int on)
{
    m_passive = on != 0;
    return 0;
}

int FTP::SetFurtherSwitch(int)
{
    return 0;
}

int FTP::SetRemoteHost(const std::string& host)
{
    if (!UsableHost(host)) {
        return Fail(CURLE_URL_MALFORMAT);
    }
    m_host = host;
    return 0;
}

int FTP::SetUser(const std::string& logonName)
{
    m_user = logonName;
    return 0;
}

int FTP::SetPassword(const std::string& password)
{
    m_password = password;
    return 0;
}

int FTP::Logon()
{
    // With no body asked for, the run connects and logs on but fetches no names. libcurl keeps the
    // connection in the handle, so a listing that follows can use it again.
    return Perform(false);
}

int FTP::ListDirectory()
{
    OnStartTransfer(0);
    const int result = Perform(true);
    // The end event marks success only; a failed listing has raised OnError instead.
    if (result == 0) {
        OnEndTransfer(0);
    }
    return result;
}

int FTP::Logoff()
{
    // Closing the handle's connection sends QUIT; the settings stay.
    if (m_curl != nullptr) {
        curl_easy_cleanup(m_curl);
        m_curl = nullptr;
    }
    // Makes a new handle so that the object can log on again; Ensure acts only on a null pointer,
    // hence the reset above.
    Ensure(m_curl);
    return 0;
}

const char* FTP::GetLastError() const
{
    // Nothing in this class clears the flag, so after one failure the text remains available even
    // when later calls succeed.
    return m_hasLastError ? m_lastError.c_str() : nullptr;
}

int FTP::Fail(int code)
{
    // The buffer holds libcurl's detailed message for this run; when it is empty, the general text
    // for the code is used.
    const char* text = m_errorBuffer[0] != '\0' ? m_errorBuffer : curl_easy_strerror(static_cast<CURLcode>(code));
    m_hasLastError = true;
    m_lastError = text;
    // Raised after the text is stored, so that a handler calling GetLastError sees this error.
    OnError(code, m_lastError.c_str());
    return code;
}

int FTP::Perform(bool listing)
{
    if (m_curl == nullptr) {
        return Fail(CURLE_FAILED_INIT);
    }
    if (m_host.empty()) {
        return Fail(CURLE_URL_MALFORMAT);
    }
    const std::string url = "ftp://" + m_host + "/";
    m_errorBuffer[0] = '\0';
    m_pending.clear();

    // All options are set on every run, because Logoff replaces the handle and the setters may
    // have been called since.
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_user.c_str());
    curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_password.c_str());
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, kOperationTimeoutSeconds);
    curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kOperationTimeoutSeconds);
    curl_easy_setopt(m_curl, CURLOPT_ACCEPTTIMEOUT_MS, kConnectTimeoutSeconds * 1000);
    // "-" asks for active connections with the machine's default address; null goes back to
    // passive.
    curl_easy_setopt(m_curl, CURLOPT_FTPPORT, m_passive ? nullptr : "-");
    // libcurl keeps this pointer and may write CURL_ERROR_SIZE (256) bytes, so the buffer must be
    // that large and outlive the run.
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    // Without verbose mode libcurl does not call the debug function, and the trail would stay
    // empty.
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, &FTP::Trail);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, listing ? 0L : 1L);
    curl_easy_setopt(m_curl, CURLOPT_DIRLISTONLY, listing ? 1L : 0L);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &FTP::Receive);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &FTP::Progress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);

    const CURLcode result = curl_easy_perform(m_curl);
    if (listing) {
        // The last name may come without a line feed; it is delivered before any error is raised.
        DeliverLines(true);
    }
    return result == CURLE_OK ? 0 : Fail(result);
}

int FTP::Trail(CURL*, int type, char* data, size_t size, void* self)
{
    auto* ftp = static_cast<FTP*>(self);
    int direction = -1;
    switch (type) {
    case CURLINFO_HEADER_OUT:
        direction = kClient;
        break;
    case CURLINFO_HEADER_IN:
        direction = kServer;
        break;
    case CURLINFO_TEXT:
        direction = kInfo;
        break;
    default:
        return 0; // data bytes are not part of the trail
    }
    // libcurl's data has no terminating zero, so the length must be given.
    std::string message(data, size);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    // The password is masked before the event, so no handler gets to see it.
    if (direction == kClient && message.compare(0, 5, "PASS ") == 0) {
        message = "PASS ****";
    }
    ftp->OnProtocolTrail(direction, message.c_str());
    return 0;
}

size_t FTP::Receive(char* data, size_t size, size_t count, void* self)
{
    auto* ftp = static_cast<FTP*>(self);
    ftp->m_pending.append(data, size * count);
    ftp->DeliverLines(false);
    // Returning any other count would make libcurl abort the transfer.
    return size * count;
}

void FTP::DeliverLines(bool flushRest)
{
    // Blocks may end in the middle of a name: "A\r\nB" raises A and keeps "B", and "C\r\n"
    // arriving next completes it to "BC". Empty lines raise nothing.
    size_t start = 0;
    for (size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n', start)) {
        std::string name = m_pending.substr(start, end - start);
        if (!name.empty() && name.back() == '\r') {
            name.pop_back();
        }
        if (!name.empty()) {
            OnDirEntry(name.c_str());
        }
        start = end + 1;
    }
    m_pending.erase(0, start);
    if (flushRest && !m_pending.empty()) {
        OnDirEntry(m_pending.c_str());
        m_pending.clear();
    }
}

int FTP::Progress(void* self, int64_t, int64_t downloadNow, int64_t, int64_t)
{
    static_cast<FTP*>(self)->OnTransfer(0, downloadNow, 0, nullptr, 0);
    // Zero lets the transfer go on; the handler's own result is dropped, so it cannot stop it.
    return 0;
}
