/*
 * Turns command-line arguments into the simulator's device settings and faults, plus the tool's
 * own choices such as the workdir, template and unplug time, and builds the help text. Each
 * argument is compared against the known option names in turn. Options that take a value read the
 * next argument through one of three local helpers: text, number or pair. Each helper advances the
 * index only when it succeeds. Parsing stops at the first failure, leaving a message in error, and
 * an option given twice keeps its last value.
 */
#include "devsim/options.h"

#include <charconv>
#include <string_view>

namespace korvan::devsim {

namespace {

template <typename Number>
bool to_number(std::string_view text, Number& value) {
    // The whole text must be a plain number. "12x" fails because ptr stops short of the end, an
    // empty text fails, and a negative value fails either in from_chars for unsigned targets or in
    // the value >= 0 test for signed ones. A value too big for the target type fails as out of
    // range.
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end && value >= 0;
}

}  // namespace

// The flag picks the named-pipe or pseudo-terminal wording and the matching description of the
// default workdir.
std::string usage_text(bool windows) {
    std::string text = "Usage: korvan-devsim [options]\n";
    text +=
        windows
            ? "Stand-in alarm device on a named pipe. Prints the name of the port to open\n"
              "(\\\\.\\pipe\\korvan-line-...) as one line on standard output, then serves\n"
              "that port until Ctrl+C.\n"
            : "Stand-in alarm device on a pseudo-terminal. Prints the path of the port to open\n"
              "as one line on standard output, then serves that port until SIGINT or SIGTERM.\n";
    text +=
        "\n"
        "Device:\n"
        "  --password TEXT          device password for the login (default 123456)\n"
        "  --type CODE              model code in telemetry; loads devs/CODE.ini\n"
        "                           (default: devs/N2016.ini if there, else built in)\n"
        "  --template FILE          device template to load the configuration from\n"
        "  --workdir DIR            folder holding devs/ and data/ (default: the current\n"
        "                           folder when it holds js/, else ";
    text += windows ? "the folder of\n"
                      "                           korvan-devsim.exe);\n"
                    : "the data installed\n"
                      "                           beside the program in ../share/korvan);\n";
    text +=
        "                           the login needs data/cipher_table.txt\n"
        "  --ident TEXT             identification in telemetry (default DEVSIM0001)\n"
        "  --module-version TEXT    SV line when the template has none (default 2.10)\n"
        "  --firmware-result TEXT   answer after a firmware upload (default UR0-1;\n"
        "                           UR0-0 failure, UR0-2 success and restart; \"\" none)\n"
        "  --no-login               serve every command without a login\n"
        "  --telemetry-ms N         telemetry period in ms, 0 for none (default 1000)\n"
        "  --receipt-timeout-ms N   wait for the host's receipt before a resend (1000)\n"
        "  --tries N                writes of one packet in all (default 3)\n"
        "  --seed N                 seed of the telemetry's wandering values (default 1)\n"
        "  --clock SECONDS          device clock at start, seconds since 1970 (default:\n"
        "                           the system clock)\n"
        "\n"
        "Faults:\n"
        "  --drop-receipts N        do not send every N-th receipt\n"
        "  --delay-receipts MS      send receipts MS milliseconds late; MIN-MAX: each\n"
        "                           late by a random delay in that range (from --seed)\n"
        "  --duplicate-receipts N   send every N-th receipt twice (the copy 50 ms later)\n"
        "  --lose-incoming N        every N-th packet from the host never arrives\n"
        "  --lose-outgoing N        every N-th write of the device's own packets is lost\n"
        "  --stray-result-at N      also send the upload's result after firmware block N\n"
        "  --slow-block-ack N:MS    every N-th firmware block's receipt MS ms late\n"
        "  --silent                 send nothing and ignore what arrives\n"
        "  --corrupt N              change one byte of every N-th packet\n"
        "  --wrong-length N         every N-th packet declares one byte too many\n"
        "  --encrypted-mark N       every N-th packet carries the encrypted mark\n"
        "  --refuse-password        refuse every login (AN3)\n"
        "  --unplug-after S         close the port S seconds after start\n"
        "  --keep-value KEY         a write leaves KEY as it was (acknowledged all the same)\n"
        "\n"
        "  --help                   show this text and exit\n";
    return text;
}

bool parse_command_line(int argc, const char* const* argv, CommandLine& line, std::string& error) {
    DeviceSettings& device = line.sim.device;
    Faults& faults = line.sim.faults;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Any following argument counts as the value, even one that starts with "--"; "--password
        // --silent" sets the password to "--silent".
        const bool has_value = i + 1 < argc;
        const std::string_view value = has_value ? std::string_view(argv[i + 1]) : "";
        // The target's type decides the accepted range: an int field and a uint32 field reject
        // different sizes.
        auto text = [&](std::string& target) {
            if (!has_value) {
                error = std::string(name) + " needs a value";
                return false;
            }
            target = value;
            ++i;
            return true;
        };
        auto number = [&](auto& target) {
            if (!has_value || !to_number(value, target)) {
                error = std::string(name) + " needs a number";
                return false;
            }
            ++i;
            return true;
        };
        // "A<sep>B" into two numbers; with `second_optional` a lone "A" too.
        auto pair = [&](auto& first, char separator, auto& second, bool second_optional) {
            if (!has_value) {
                // pair sets no message itself; each caller writes its own error after a failure.
                return false;
            }
            const std::size_t at = value.find(separator);
            if (at == std::string_view::npos) {
                if (!second_optional || !to_number(value, first)) {
                    return false;
                }
            } else if (!to_number(value.substr(0, at), first) ||
                       !to_number(value.substr(at + 1), second)) {
                return false;
            }
            ++i;
            return true;
        };
        bool ok = true;
        // Help is only recorded here; parsing continues, so a bad option later on still makes the
        // whole line fail.
        if (name == "--help" || name == "-h") {
            line.help = true;
        } else if (name == "--password") {
            ok = text(device.password);
        } else if (name == "--type") {
            ok = text(device.type);
        } else if (name == "--template") {
            ok = text(line.template_path);
        } else if (name == "--workdir") {
            ok = text(line.workdir);
        } else if (name == "--ident") {
            ok = text(device.ident);
        } else if (name == "--module-version") {
            ok = text(device.module_version);
        } else if (name == "--firmware-result") {
            ok = text(device.firmware_result);
        } else if (name == "--no-login") {
            // Switch options take no value and never fail.
            device.require_login = false;
        } else if (name == "--telemetry-ms") {
            ok = number(device.telemetry_period_ms);
        } else if (name == "--receipt-timeout-ms") {
            ok = number(device.receipt_timeout_ms);
        } else if (name == "--tries") {
            // number accepts 0, so the extra test is what enforces at least one write. The message
            // replaces the generic one.
            ok = number(device.send_tries) && device.send_tries > 0;
            if (!ok) {
                error = "--tries needs a number above 0";
            }
        } else if (name == "--seed") {
            ok = number(device.seed);
        } else if (name == "--clock") {
            // Zero is refused, so an explicit --clock always gives a positive start time.
            ok = number(device.clock_start) && device.clock_start > 0;
            if (!ok) {
                error = "--clock needs a number above 0";
            }
        } else if (name == "--drop-receipts") {
            ok = number(faults.drop_receipt_every);
        } else if (name == "--delay-receipts") {
            // A maximum of 0 means no range was given. Otherwise a maximum below the minimum is
            // refused, so "300-100" fails while "100-300" passes.
            ok = pair(faults.receipt_delay_ms, '-', faults.receipt_delay_max_ms, true) &&
                 (faults.receipt_delay_max_ms == 0 ||
                  faults.receipt_delay_max_ms >= faults.receipt_delay_ms);
            if (!ok) {
                error = "--delay-receipts needs MS or MIN-MAX";
            }
        } else if (name == "--duplicate-receipts") {
            ok = number(faults.duplicate_receipt_every);
        } else if (name == "--lose-incoming") {
            ok = number(faults.lose_incoming_every);
        } else if (name == "--lose-outgoing") {
            ok = number(faults.lose_outgoing_every);
        } else if (name == "--stray-result-at") {
            ok = number(faults.stray_result_at_block);
        } else if (name == "--slow-block-ack") {
            // Both parts are required here, since the second argument to pair is false; "5:2000"
            // sets every fifth block late by 2000 ms, and "5" alone fails.
            ok = pair(faults.slow_ack_every, ':', faults.slow_ack_ms, false);
            if (!ok) {
                error = "--slow-block-ack needs N:MS";
            }
        } else if (name == "--silent") {
            faults.silent = true;
        } else if (name == "--corrupt") {
            ok = number(faults.corrupt_every);
        } else if (name == "--wrong-length") {
            ok = number(faults.wrong_length_every);
        } else if (name == "--encrypted-mark") {
            ok = number(faults.encrypted_mark_every);
        } else if (name == "--refuse-password") {
            faults.refuse_password = true;
        } else if (name == "--unplug-after") {
            // main treats 0 as never unplugging.
            ok = number(line.unplug_after_s);
        } else if (name == "--keep-value") {
            ok = text(faults.keep_value_of);
        } else {
            error = "unknown option " + std::string(name);
            ok = false;
        }
        if (!ok) {
            // Arguments after the first bad one are never looked at.
            return false;
        }
    }
    return true;
}

}  // namespace korvan::devsim
