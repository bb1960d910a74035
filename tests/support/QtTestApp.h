#pragma once
// The one QApplication of a test binary: including this header makes it before
// the first test and deletes it after the last.
#include <gtest/gtest.h>

class QtTestApp : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

inline ::testing::Environment* const kQtTestApp = ::testing::AddGlobalTestEnvironment(new QtTestApp);
