#pragma once
#include <string>
#include <vector>

// axoctl snapshot HOST [-o FILE] [--width W]: the node's snapshot (116/117)
// written as a JPEG, by default node<N>.jpg with N the node's number. Exit 1
// when the node does not answer within 500 ms, 2 on a usage error.
int SnapshotAction(const std::vector<std::string>& arguments);
