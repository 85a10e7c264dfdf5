#pragma once
#include <string>

#include <nlohmann/json.hpp>

// Whether text is one flat JSON object (what the status reply is): string
// keys, and values that are strings, numbers, true, false or null, read by a
// strict JSON parser (no raw control bytes in strings, no leading zeros).
class FlatJsonCheck {
public:
    static bool Valid(const std::string& text)
    {
        const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            return false;
        }
        for (const auto& [name, value] : parsed.items()) {
            if (value.is_structured()) {
                return false;
            }
        }
        return true;
    }
};
