#pragma once
#include <QEvent>

#include <cstdint>
#include <string>

// The view's two private messages, always posted. Each event owns a copy of
// its payload, so nothing the sender receives afterwards can change a text
// the view has not handled yet.
inline constexpr QEvent::Type WM_VIEW_FULLSCREEN = static_cast<QEvent::Type>(1034);
inline constexpr QEvent::Type WM_VIEW_COMMAND = static_cast<QEvent::Type>(1035);

class ViewFullScreenEvent : public QEvent {
public:
    ViewFullScreenEvent(int enter, bool remote) : QEvent(WM_VIEW_FULLSCREEN), m_enter(enter), m_remote(remote) {}
    int Enter() const { return m_enter; }      // 1 enter full screen, 0 leave it
    bool Remote() const { return m_remote; }   // from the show server (108), not the operator

private:
    int m_enter;
    bool m_remote;
};

class ViewCommandEvent : public QEvent {
public:
    // payload may be nullptr: the command carries no text (106, 107).
    ViewCommandEvent(uint16_t command, const char* payload)
        : QEvent(WM_VIEW_COMMAND), m_command(command), m_hasPayload(payload != nullptr),
          m_payload(payload != nullptr ? payload : "")
    {
    }
    uint16_t Command() const { return m_command; }
    bool HasPayload() const { return m_hasPayload; }
    std::string& Payload() { return m_payload; } // the handler may split it in place

private:
    uint16_t m_command;
    bool m_hasPayload;
    std::string m_payload;
};

// Post to g_childView from any thread; dropped when there is no view.
void PostViewFullScreen(int enter);        // the operator's request (menu, Esc)
void PostRemoteFullScreen(int enter);      // the show server's command 108
void PostViewCommand(uint16_t command, const char* payload);
