/*
 * Parses a node's status reply and hands its fields out only when their kind and range fit, so
 * that a caller gets an empty optional instead of an exception. The single-field readers share one
 * lookup by name, and whole numbers pass through one range check that CheckedStatus uses too.
 * CheckedStatus walks the whole object and chooses a rule for a field by its name first and then
 * by the type of its value.
 */
#include "tools/axoctl/status_fields.h"

#include <cmath>
#include <limits>

#include "util/json_bytes.h"

namespace {

// The reply's fields that are texts; the others are numbers or true/false.
bool IsTextField(const std::string& name)
{
    return name == "version" || name == "state" || name == "movie" || name == "cue_movie" || name == "server" ||
           name == "listening";
}

std::optional<int64_t> Whole(const nlohmann::json& value)
{
    // Tested first because is_number_integer() is also true for unsigned values:
    // 9223372036854775808, read as int64_t below, would turn negative. Here it is refused, while
    // 9223372036854775807 still passes.
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<int64_t>();
    }
    return std::nullopt;
}

// The pointer leads into reply itself, so it holds only while reply lives unchanged.
const nlohmann::json* Find(const nlohmann::json& reply, const char* name)
{
    if (!reply.is_object()) {
        return nullptr;
    }
    const auto found = reply.find(name);
    return found != reply.end() ? &*found : nullptr;
}

} // namespace

std::optional<nlohmann::json> ReadStatusReply(const std::string& text)
{
    // With exceptions off, bad or empty text comes back as a discarded value.
    nlohmann::json reply = nlohmann::json::parse(text, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) {
        return std::nullopt;
    }
    return reply;
}

std::optional<int64_t> WholeField(const nlohmann::json& reply, const char* name)
{
    const nlohmann::json* value = Find(reply, name);
    return value != nullptr ? Whole(*value) : std::nullopt;
}

std::optional<bool> FlagField(const nlohmann::json& reply, const char* name)
{
    const nlohmann::json* value = Find(reply, name);
    if (value == nullptr || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<std::string> TextField(const nlohmann::json& reply, const char* name)
{
    const nlohmann::json* value = Find(reply, name);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    // get<std::string>() throws on any other type, so the kind is tested first.
    return UnicodeAsBytes(value->get<std::string>());
}

nlohmann::json CheckedStatus(const nlohmann::json& reply)
{
    nlohmann::json checked = nlohmann::json::object();
    if (!reply.is_object()) {
        return checked;
    }
    for (const auto& [name, value] : reply.items()) {
        if (IsTextField(name)) {
            // A text field of another kind, such as a version sent as 3, becomes null and not the
            // number.
            checked[name] = value.is_string() ? value : nlohmann::json(nullptr);
        } else if (value.is_boolean()) {
            checked[name] = value;
        } else if (name == "sound_level_db" && value.is_number_float() && value.get<double>() >= -200 &&
                   value.get<double>() <= 20) {
            checked[name] = value; // a level in dBFS, one decimal
        } else if ((name == "clock_error_ms" || name == "timeline_error_ms" || name == "frame_period_ms") &&
                   value.is_number_float() && std::abs(value.get<double>()) <= 1e9) {
            checked[name] = value; // milliseconds, one decimal
        } else if (const auto number = Whole(value)) {
            checked[name] = *number;
        } else {
            // The name stays with null, so a field that was sent but unusable, such as a volume of
            // 3.5, still differs from one that was absent.
            checked[name] = nullptr;
        }
    }
    return checked;
}
