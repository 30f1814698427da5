// The indications the stand-in device reports once a second in its "L"
// packets (login state, type, SIM, GSM level, partitions, zones, expanders,
// power, temperature, clock, identity) and how they drift between reports.
// Plain value type; the simulator's lock guards the device that owns it.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "devsim/frame.h"

namespace korvan::devsim {

struct TelemetryContext {
    bool logged_in = false;
    std::string type;   // model code
    std::string ident;  // device identification
    std::uint64_t unix_time = 0;
};

class Telemetry {
  public:
    explicit Telemetry(std::uint32_t seed);

    // One second passes: signal, temperature, voltage and zone readings wander,
    // and a zone opens and closes now and then.
    void step();

    // Payload of one "L" packet: "+tmtNN-A.B.C" lines, each ended by CR LF.
    Bytes payload(const TelemetryContext& context) const;

    int gsm_level() const { return gsm_; }
    int temperature() const { return temperature_; }

  private:
    int wander(int value, int low, int high, int step);

    std::mt19937 random_;
    int gsm_ = 72;
    int temperature_ = 22;
    int voltage_ = 132;  // tenths of a volt
    std::array<int, 8> zone_value_{215, 220, 198, 230, 205, 212, 225, 219};
    std::array<int, 8> zone_state_{};
    int seconds_ = 0;
};

}  // namespace korvan::devsim
