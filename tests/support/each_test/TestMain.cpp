// The entry point of every test program: GoogleTest's own, but a suite whose
// set-up failed ends the program as failed. GoogleTest would tell its tests as
// skipped, and CTest counts a skipped test as no failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class SetUpFailureEndsTheRun : public testing::EmptyTestEventListener {
public:
    void OnTestSuiteStart(const testing::TestSuite& suite) override { m_suite = &suite; }
    void OnTestSuiteEnd(const testing::TestSuite&) override { m_suite = nullptr; }
    void OnTestStart(const testing::TestInfo& info) override
    {
        // Read without GoogleTest's lock; it calls listeners with it held.
        if (!m_suite || !m_suite->ad_hoc_test_result().Failed())
            return;
        std::printf("[  FAILED  ] %s.%s: not run, as the set-up of its suite failed (above)\n", info.test_suite_name(),
                    info.name());
        std::fflush(stdout);
        std::exit(1);
    }

private:
    const testing::TestSuite* m_suite = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new SetUpFailureEndsTheRun);
    return RUN_ALL_TESTS();
}
