#include "link/serial_link.h"

#include <memory>

#include "device/device_state.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/link_thread.h"
#include "platform/clock.h"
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

bool open_port(const std::string& name) {
    platform::PortOpen result = platform::PortOpen::ok;
    {
        std::lock_guard<std::mutex> hold(port_lock);
        // The old port is closed first, so it never stays open unreferenced.
        port.reset();
        port = platform::open_serial_port(port_path(name), result);
    }
    if (result == platform::PortOpen::open_failed) {
        pk7_error("Error Open COM");
        return false;
    }
    if (result == platform::PortOpen::setup_failed) {
        pk7_error("Error SetCommTimeouts");
        return false;
    }
    last_rx_tick = platform::active_clock().now_ms();
    restart_count = 0;
    send_sf = true;
    wake_link_thread();
    return true;
}

void close_port() {
    std::lock_guard<std::mutex> hold(port_lock);
    port.reset();
}

bool port_closed() {
    std::lock_guard<std::mutex> hold(port_lock);
    return port == nullptr;
}

bool write_bytes(std::span<const std::uint8_t> bytes) {
    platform::PortIo result = platform::PortIo::failed;
    {
        std::lock_guard<std::mutex> hold(port_lock);
        if (port == nullptr) {
            return false;
        }
        result = port->write(bytes.data(), bytes.size());
    }
    Bytes scratch;
    const std::span<const std::uint8_t> shown = journal_view(bytes, scratch);
    post_bytes(pk7_journal, kind_pk7_out_raw, shown.data(), shown.size());
    return result == platform::PortIo::ok;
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
        close_port();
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
