#pragma once
#include <string>

#include <nlohmann/json.hpp>

// The table "axoctl status" prints: a heading, then one row per node. A
// field the reply lacks, or holds as something it cannot be, shows as "?".
std::string StatusTableHeading();
std::string StatusTableRow(const std::string& host, const nlohmann::json& reply);
std::string StatusTableNoAnswer(const std::string& host);
