/*
 * Supplies win::GetLocalTime from either the host's local clock or a fake time kept under a mutex.
 * The fake time is stored as milliseconds on a zone-less calendar. timegm and gmtime_r convert
 * both ways in UTC, so no time zone or daylight shift ever touches it. MakeLocalTime round-trips
 * its fields through that calendar, which fills in the weekday and carries out-of-range fields
 * over. For example, hour 25 becomes 01:00 of the next day.
 */
#include "platform/clock.h"

#include <ctime>
#include <mutex>
#include <optional>

namespace platform {
namespace {

std::mutex g_clockMutex;
// Fake local time as milliseconds since 1970-01-01 00:00 of a zone-less calendar.
std::optional<int64_t> g_fakeMs;

int64_t ToCalendarMs(const win::SYSTEMTIME& t) {
  std::tm tm{};
  tm.tm_year = t.wYear - 1900;
  tm.tm_mon = t.wMonth - 1;
  tm.tm_mday = t.wDay;
  tm.tm_hour = t.wHour;
  tm.tm_min = t.wMinute;
  tm.tm_sec = t.wSecond;
  // The milliseconds are added after the seconds are scaled. For example, 1970-01-01 00:00:01.250
  // gives 1250.
  return static_cast<int64_t>(timegm(&tm)) * 1000 + t.wMilliseconds;
}

win::SYSTEMTIME FromTm(const std::tm& tm, int ms) {
  win::SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  t.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  t.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  t.wDay = static_cast<uint16_t>(tm.tm_mday);
  t.wHour = static_cast<uint16_t>(tm.tm_hour);
  t.wMinute = static_cast<uint16_t>(tm.tm_min);
  t.wSecond = static_cast<uint16_t>(tm.tm_sec);
  t.wMilliseconds = static_cast<uint16_t>(ms);
  return t;
}

win::SYSTEMTIME FromCalendarMs(int64_t ms) {
  time_t secs = static_cast<time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return FromTm(tm, static_cast<int>(ms % 1000));
}

}  // namespace

void SetFakeLocalTime(const win::SYSTEMTIME& t) {
  std::lock_guard lock(g_clockMutex);
  g_fakeMs = ToCalendarMs(t);
}

void AdvanceFakeClock(std::chrono::milliseconds by) {
  std::lock_guard lock(g_clockMutex);
  // When no fake time is set, advancing does nothing.
  if (g_fakeMs) *g_fakeMs += by.count();
}

void UseRealClock() {
  std::lock_guard lock(g_clockMutex);
  g_fakeMs.reset();
}

win::SYSTEMTIME MakeLocalTime(int year, int month, int day, int hour, int minute, int second,
                              int millisecond) {
  win::SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(year);
  t.wMonth = static_cast<uint16_t>(month);
  t.wDay = static_cast<uint16_t>(day);
  t.wHour = static_cast<uint16_t>(hour);
  t.wMinute = static_cast<uint16_t>(minute);
  t.wSecond = static_cast<uint16_t>(second);
  t.wMilliseconds = static_cast<uint16_t>(millisecond);
  return FromCalendarMs(ToCalendarMs(t));
}

}  // namespace platform

namespace win {

void GetLocalTime(SYSTEMTIME* out) {
  {
    std::lock_guard lock(platform::g_clockMutex);
    if (platform::g_fakeMs) {
      *out = platform::FromCalendarMs(*platform::g_fakeMs);
      return;
    }
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  *out = platform::FromTm(tm, static_cast<int>(ts.tv_nsec / 1000000));
}

}  // namespace win
