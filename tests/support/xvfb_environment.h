#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "support/private_x_server.h"

// Gives a GoogleTest process its private X server for all its tests.
class XvfbEnvironment : public ::testing::Environment {
public:
    static constexpr int kScreenWidth = PrivateXServer::kScreenWidth;
    static constexpr int kScreenHeight = PrivateXServer::kScreenHeight;

    void SetUp() override
    {
        m_server = std::make_unique<PrivateXServer>();
        const std::string failure = m_server->Start();
        ASSERT_TRUE(failure.empty()) << failure;
    }
    void TearDown() override { m_server.reset(); }

private:
    std::unique_ptr<PrivateXServer> m_server;
};
