#pragma once
#include <cctype>
#include <string>

// Whether text is one flat JSON object: string keys, and values that are
// strings, integers, true or false (what the status reply holds). Strict on
// strings: no raw control bytes, only JSON's escapes.
class FlatJsonCheck {
public:
    static bool Valid(const std::string& text)
    {
        FlatJsonCheck check(text);
        return check.Object() && check.m_at == text.size();
    }

private:
    explicit FlatJsonCheck(const std::string& text) : m_text(text) {}

    bool Take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool String()
    {
        if (!Take('"')) {
            return false;
        }
        while (m_at < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_at++]);
            if (c == '"') {
                return true;
            }
            if (c < 0x20 || c >= 0x80) {
                return false;
            }
            if (c == '\\') {
                if (m_at >= m_text.size()) {
                    return false;
                }
                const char e = m_text[m_at++];
                if (e == 'u') {
                    for (int i = 0; i < 4; ++i) {
                        if (m_at >= m_text.size() || !std::isxdigit(static_cast<unsigned char>(m_text[m_at++]))) {
                            return false;
                        }
                    }
                } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                    return false;
                }
            }
        }
        return false;
    }
    bool Value()
    {
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            return String();
        }
        for (const char* word : {"true", "false"}) {
            if (m_text.compare(m_at, std::char_traits<char>::length(word), word) == 0) {
                m_at += std::char_traits<char>::length(word);
                return true;
            }
        }
        Take('-');
        const size_t digits = m_at;
        while (m_at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at]))) {
            ++m_at;
        }
        return m_at > digits;
    }
    bool Object()
    {
        if (!Take('{')) {
            return false;
        }
        if (Take('}')) {
            return true;
        }
        do {
            if (!String() || !Take(':') || !Value()) {
                return false;
            }
        } while (Take(','));
        return Take('}');
    }

    const std::string& m_text;
    size_t m_at = 0;
};
