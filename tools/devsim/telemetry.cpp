/*
 * Holds the drifting readings the device reports and turns them into the payload of an "L" packet.
 * step advances a one-second counter and moves each reading by a random amount within fixed
 * bounds. payload prints the current readings alongside fixed lines, and adds the login state,
 * type, identity and time supplied by the caller.
 */
#include "devsim/telemetry.h"

#include <cstdio>

#include "platform/codepage.h"

namespace korvan::devsim {

Telemetry::Telemetry(std::uint32_t seed) : random_(seed) {}

int Telemetry::wander(int value, int low, int high, int step) {
    std::uniform_int_distribution<int> change(-step, step);
    value += change(random_);
    // The result is clamped, so gsm_ at 94 with a change of +3 ends at 95.
    return value < low ? low : (value > high ? high : value);
}

void Telemetry::step() {
    ++seconds_;
    gsm_ = wander(gsm_, 35, 95, 3);
    // Temperature moves only every fifth second.
    if (seconds_ % 5 == 0) {
        temperature_ = wander(temperature_, 18, 28, 1);
    }
    voltage_ = wander(voltage_, 124, 138, 1);
    for (int& value : zone_value_) {
        value = wander(value, 150, 300, 2);
    }
    // Zone 3 is a door: open for a few seconds every half minute.
    zone_state_[2] = (seconds_ % 30) < 4 ? 1 : 0;
}

namespace {

void append_line(Bytes& out, const std::string& line) {
    out.insert(out.end(), line.begin(), line.end());
    out.push_back('\r');
    out.push_back('\n');
}

}  // namespace

Bytes Telemetry::payload(const TelemetryContext& context) const {
    Bytes out;
    char text[64];
    auto line = [&out](const std::string& value) { append_line(out, value); };
    line("+tmt00-" + std::string(context.logged_in ? "1" : "0") + "." + context.type);
    line("+tmt01-1");
    line("+tmt02-100234.3");
    line("+tmt03-" + std::to_string(gsm_));
    line("+tmt04-1");
    // voltage_ is in tenths of a volt: 132 prints as "+tmt05-1.13,2.".
    std::snprintf(text, sizeof text, "+tmt05-1.%d,%d.", voltage_ / 10, voltage_ % 10);
    line(text + platform::utf8_to_cp1251("Сеть"));
    line("+tmt06-1.0");
    line("+tmt06-2.0");
    for (std::size_t i = 0; i < zone_state_.size(); ++i) {
        line("+tmt07-" + std::to_string(i + 1) + "." + std::to_string(zone_state_[i]));
    }
    for (std::size_t i = 0; i < zone_value_.size(); ++i) {
        line("+tmt08-" + std::to_string(i + 1) + "." + std::to_string(zone_value_[i]));
    }
    line("+tmt09-1,2.1");
    line("+tmt10-0.0");
    line("+tmt10-1.0");
    line("+tmt10-2.0");
    line("+tmt11-1.1");
    line("+tmt11-2.0");
    // A negative temperature is printed with "*" in place of the minus sign, so -5 becomes "*5".
    line("+tmt12-" + std::string(temperature_ < 0 ? "*" : "") +
         std::to_string(temperature_ < 0 ? -temperature_ : temperature_));
    line("+tmt13-150");
    line("+tmt14-0");
    line("+tmt15-" + context.ident);
    line("+tmt16-" + std::to_string(context.unix_time));
    line("+tmt17-0.0");
    return out;
}

}  // namespace korvan::devsim
