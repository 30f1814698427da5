/*
 * FakePort is a thin SerialPort that forwards reads and writes to a shared FakeLine, which keeps
 * the device's side under one mutex: queued incoming bytes, recorded writes and the test's failure
 * switches. fake_port_opener asks the line whether an open succeeds and hands out a FakePort,
 * whose destructor reports back so that the line knows how many ports are still open.
 */
#include "platform/fake_port.h"

#include <algorithm>

namespace korvan::platform {
namespace {

class FakePort final : public SerialPort {
  public:
    explicit FakePort(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}
    // Each port is counted once in accept_open and uncounted here, so open_ports returns to zero
    // once every handed-out port is destroyed.
    ~FakePort() override { line_->port_destroyed(); }
    FakePort(const FakePort&) = delete;
    FakePort& operator=(const FakePort&) = delete;

    PortIo read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) override {
        return line_->read(buffer, capacity, got);
    }
    PortIo write(const std::uint8_t* bytes, std::size_t length) override {
        return line_->write(bytes, length);
    }

  private:
    std::shared_ptr<FakeLine> line_;
};

}  // namespace

void FakeLine::feed(const Bytes& bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
}

void FakeLine::feed(const std::string& text) {
    feed(Bytes(text.begin(), text.end()));
}

std::vector<FakeLine::Bytes> FakeLine::writes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return writes_;
}

FakeLine::Bytes FakeLine::written() const {
    std::lock_guard<std::mutex> hold(lock_);
    Bytes all;
    for (const Bytes& one : writes_) {
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

void FakeLine::clear_writes() {
    std::lock_guard<std::mutex> hold(lock_);
    writes_.clear();
}

void FakeLine::set_open_result(PortOpen result) {
    std::lock_guard<std::mutex> hold(lock_);
    open_result_ = result;
}

void FakeLine::set_stalled(bool stalled) {
    std::lock_guard<std::mutex> hold(lock_);
    stalled_ = stalled;
}

void FakeLine::fail_next_writes(int count) {
    std::lock_guard<std::mutex> hold(lock_);
    failing_writes_ = count;
}

void FakeLine::fail_next_read() {
    std::lock_guard<std::mutex> hold(lock_);
    failing_read_ = true;
}

void FakeLine::unplug() {
    std::lock_guard<std::mutex> hold(lock_);
    gone_ = true;
}

void FakeLine::set_read_limit(std::size_t limit) {
    std::lock_guard<std::mutex> hold(lock_);
    read_limit_ = limit;
}

void FakeLine::set_on_write(std::function<void(const Bytes&)> on_write) {
    std::lock_guard<std::mutex> hold(lock_);
    on_write_ = std::move(on_write);
}

int FakeLine::opens() const {
    std::lock_guard<std::mutex> hold(lock_);
    return opens_;
}

int FakeLine::open_ports() const {
    std::lock_guard<std::mutex> hold(lock_);
    return open_ports_;
}

std::string FakeLine::last_path() const {
    std::lock_guard<std::mutex> hold(lock_);
    return last_path_;
}

bool FakeLine::accept_open(const std::string& path, PortOpen& result) {
    std::lock_guard<std::mutex> hold(lock_);
    last_path_ = path;
    result = open_result_;
    if (result != PortOpen::ok) {
        return false;
    }
    ++opens_;
    ++open_ports_;
    // A successful open plugs the line back in, so a test can unplug it, let the link reopen, and
    // find reads working again.
    gone_ = false;
    return true;
}

PortIo FakeLine::read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) {
    std::lock_guard<std::mutex> hold(lock_);
    got = 0;
    // gone is checked first, so a pending fail_next_read stays armed for a read after the next
    // open.
    if (gone_) {
        return PortIo::gone;
    }
    if (failing_read_) {
        failing_read_ = false;
        return PortIo::failed;
    }
    // The count is the smallest of the caller's room, the test limit, kMaxPortRead and what is
    // queued; with 10 bytes queued and a limit of 4 under the other bounds, reads deliver 4, 4, 2,
    // then 0 with ok.
    const std::size_t count = std::min({capacity, read_limit_, kMaxPortRead, incoming_.size()});
    std::copy_n(incoming_.begin(), count, buffer);
    incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(count));
    got = count;
    return PortIo::ok;
}

PortIo FakeLine::write(const std::uint8_t* bytes, std::size_t length) {
    std::function<void(const Bytes&)> answer;
    Bytes copy(bytes, bytes + length);
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (gone_) {
            return PortIo::gone;
        }
        // A stalled line fails writes without using up fail_next_writes.
        if (stalled_) {
            return PortIo::failed;
        }
        if (failing_writes_ > 0) {
            --failing_writes_;
            return PortIo::failed;
        }
        writes_.push_back(copy);
        // The callback is copied under the lock and run after the lock is released, so a scripted
        // device may call feed, which takes the same mutex.
        answer = on_write_;
    }
    if (answer) {
        answer(copy);
    }
    return PortIo::ok;
}

void FakeLine::port_destroyed() {
    std::lock_guard<std::mutex> hold(lock_);
    --open_ports_;
}

PortOpener fake_port_opener(std::shared_ptr<FakeLine> line) {
    // Every port this opener makes, on any path, shares the one line; a refused open returns null
    // with result taken from set_open_result.
    return [line](const std::string& path, PortOpen& result) -> std::unique_ptr<SerialPort> {
        if (!line->accept_open(path, result)) {
            return nullptr;
        }
        return std::make_unique<FakePort>(line);
    };
}

}  // namespace korvan::platform
