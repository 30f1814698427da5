#include "link/serial_link.h"

#include <memory>

#include "device/device_state.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/link_thread.h"
#include "link/port_session.h"
#include "platform/clock.h"
#include "platform/port_probe.h"
#include "ui/journal.h"

namespace korvan {

std::mutex port_lock;
std::uint8_t rx_buffer[platform::kMaxPortRead];
std::size_t rx_count = 0;

namespace {

// The open port; null when none is open. Guarded by port_lock.
std::unique_ptr<platform::SerialPort> port;

}  // namespace

std::string port_path(const std::string& name) {
    return platform::serial_port_path(name);
}

namespace {

// Closes the open port, if any; true when there was one.
bool close_handle() {
    std::lock_guard<std::mutex> hold(port_lock);
    const bool was_open = port != nullptr;
    port.reset();
    return was_open;
}

}  // namespace

bool open_port(const std::string& name) {
    // The old port is closed first, so it never stays open unreferenced, and
    // nothing meant for its device reaches the new one.
    end_port_session(close_handle() ? "port replaced" : "port opened");
    const std::string path = port_path(name);
    platform::PortOpen result = platform::PortOpen::open_failed;
    {
        std::lock_guard<std::mutex> hold(port_lock);
        port = platform::open_serial_port(path, result);
        if (port != nullptr) {
            // Before the link thread can see the port: its silence watch must
            // not find the last open's time.
            last_rx_tick = platform::active_clock().now_ms();
            restart_count = 0;
            send_sf = true;
            ++port_generation;
        }
    }
    if (result == platform::PortOpen::busy || result == platform::PortOpen::open_failed) {
        pk7_error("Error Open COM");
        // Another program reading the port would take the device's bytes and
        // leave the user only silence: say who holds it, where we can see that.
        if (result == platform::PortOpen::busy) {
            pk7_error(platform::port_busy_text(path, platform::find_port_holder(path)),
                      TextEncoding::utf8);
        }
        return false;
    }
    if (result == platform::PortOpen::setup_failed) {
        pk7_error("Error SetCommTimeouts");
        return false;
    }
    wake_link_thread();
    return true;
}

void close_port(std::string_view why) {
    close_handle();
    end_port_session(why);
}

bool port_closed() {
    std::lock_guard<std::mutex> hold(port_lock);
    return port == nullptr;
}

namespace {

// Any port when `generation` is 0.
bool write_to_port(std::span<const std::uint8_t> bytes, std::uint64_t generation) {
    platform::PortIo result = platform::PortIo::failed;
    {
        std::lock_guard<std::mutex> hold(port_lock);
        if (port == nullptr || (generation != 0 && generation != port_generation)) {
            return false;
        }
        result = port->write(bytes.data(), bytes.size());
    }
    Bytes scratch;
    const std::span<const std::uint8_t> shown = journal_view(bytes, scratch);
    post_bytes(pk7_journal, kind_pk7_out_raw, shown.data(), shown.size());
    return result == platform::PortIo::ok;
}

}  // namespace

bool write_bytes(std::span<const std::uint8_t> bytes) {
    return write_to_port(bytes, 0);
}

bool write_bytes(std::span<const std::uint8_t> bytes, std::uint64_t generation) {
    return write_to_port(bytes, generation);
}

bool read_bytes() {
    platform::PortIo result = platform::PortIo::failed;
    {
        std::lock_guard<std::mutex> hold(port_lock);
        if (port == nullptr) {
            return false;
        }
        result = port->read(rx_buffer, sizeof rx_buffer, rx_count);
    }
    if (result == platform::PortIo::gone) {
        close_port("port lost");
        reset_all(device);
        device.sd.status = status_no_connection;
        device.logged_in = false;
    }
    if (rx_count > 0) {
        post_bytes(pk7_journal, kind_pk7_in_raw, rx_buffer, rx_count);
    }
    return result == platform::PortIo::ok;
}

}  // namespace korvan
