// What the codec tests share: a fixed time zone for the local times of mail dates.
#pragma once

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace orvix::codec_table {

// Central European time with its summer time as a rule, so no zone database is needed; TZ is put
// back as it was when the object goes.
class CentralEuropeanTime {
public:
    CentralEuropeanTime() {
        if (const char* zone = std::getenv("TZ")) saved_ = zone;
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    ~CentralEuropeanTime() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    CentralEuropeanTime(const CentralEuropeanTime&) = delete;
    CentralEuropeanTime& operator=(const CentralEuropeanTime&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace orvix::codec_table
