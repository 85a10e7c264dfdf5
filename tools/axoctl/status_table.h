#pragma once
#include <map>
#include <optional>
#include <string>

// A status reply (code 113) read back: a flat JSON object of strings,
// integers and true/false, each value kept as its text (strings unescaped).
// None when the text is not such an object.
std::optional<std::map<std::string, std::string>> ReadStatusReply(const std::string& json);

// The table "axoctl status" prints: a heading, then one row per node.
std::string StatusTableHeading();
std::string StatusTableRow(const std::string& host, const std::map<std::string, std::string>& reply);
std::string StatusTableNoAnswer(const std::string& host);
