#include "util/local_clock.h"

#include <atomic>

namespace {

std::tm SystemLocalTime()
{
    std::tm local{};
    const std::time_t now = std::time(nullptr);
    if (localtime_r(&now, &local) == nullptr) {
        // An unusable clock: fields out of range make the readers fall back
        // to "no time" instead of showing something invented.
        local.tm_hour = 99;
    }
    return local;
}

std::atomic<LocalTimeSource> g_localTimeSource{&SystemLocalTime};

} // namespace

void SetLocalTimeSource(LocalTimeSource source)
{
    g_localTimeSource.store(source != nullptr ? source : &SystemLocalTime);
}

std::tm ReadLocalTime()
{
    return g_localTimeSource.load()();
}
