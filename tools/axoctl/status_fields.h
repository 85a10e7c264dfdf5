#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// A status reply (code 113) read back, and its fields taken with a check of
// their kind and range: whatever a node sends (an old release, a bug,
// anyone who can send from its address), a field that is not what it must
// be reads as unknown, never as a fault of the reader.

// The reply as a JSON object; none when the text is no JSON object.
std::optional<nlohmann::json> ReadStatusReply(const std::string& text);

// A whole number that fits 64 bits; none for anything else (a fraction,
// 1e999, 20 digits, a string, absent).
std::optional<int64_t> WholeField(const nlohmann::json& reply, const char* name);
// true or false; none for anything else.
std::optional<bool> FlagField(const nlohmann::json& reply, const char* name);
// A text, as the node's bytes (see UnicodeAsBytes); none for anything else.
std::optional<std::string> TextField(const nlohmann::json& reply, const char* name);

// The reply as the dashboard passes it on: every field of the node's kept
// by name; a text field (version, state, movie, cue_movie, server,
// listening) as text, sound_level_db as a number from -200 to 20, any
// other as true/false or a whole number; anything else null.
nlohmann::json CheckedStatus(const nlohmann::json& reply);
