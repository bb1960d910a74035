/*
 * Remembers the driver and session folder from StartSession and hands them to DrivePlayer for each
 * step.
 */
#include "tests/support/PlayerSessionTest.h"

#include "tests/support/PlayerDriver.h"

#include <unistd.h>

bool PlayerSessionTest::StartSession(const std::string& driverPath, std::initializer_list<std::string> steps)
{
    m_driver = driverPath;
    m_session = m_root + "/session";
    return Drive({"display", std::to_string(getpid())}) && Drive(steps);
}

void PlayerSessionTest::TearDown()
{
    // An empty m_session means StartSession was not called, so there is nothing to end.
    if (!m_session.empty())
        Drive({"end"});
    TempUserFolders::TearDown();
}

bool PlayerSessionTest::Drive(std::initializer_list<std::string> steps)
{
    return DrivePlayer(m_driver, m_session, steps, &m_output);
}
