#pragma once

#include <cstdint>
#include <ctime>

#include <gtest/gtest.h>

namespace MivraTest {

/// A fixture for tests that set the C library's zone variables: the old values come back
/// after every test, so no test sees another's zone.
class ZoneRestoringTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedTimezone = ::timezone;
        savedDaylight = ::daylight;
    }
    void TearDown() override {
        ::timezone = savedTimezone;
        ::daylight = savedDaylight;
    }
    /// `eastOfUtc` as `GetTimeZone()` reports it; the C variable counts west.
    static void UseZone(int32_t eastOfUtc, int daylightFlag) {
        ::timezone = -static_cast<long>(eastOfUtc);
        ::daylight = daylightFlag;
    }

private:
    long savedTimezone = 0;
    int savedDaylight = 0;
};

} // namespace MivraTest
