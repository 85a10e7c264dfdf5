#pragma once
#include <string>
#include <vector>

// axoctl dashboard [--listen ADDR:PORT] [--announced] HOST...: a web server
// with one page that shows every node's picture and status, and the same as
// JSON for other tools. Runs until Ctrl+C or SIGTERM.
int DashboardAction(const std::vector<std::string>& arguments);

// The page, built into axoctl (generated from dashboard_page.html).
extern const char* const kDashboardPage;
