// Waits for a change among the entries of one folder (a device node added or
// removed, or its access rights changed), for a wake from another thread, or
// for time to pass, whichever comes first. Linux watches the folder with
// inotify; where the system offers no such watch (Windows, a folder that
// cannot be watched) only the wake and the time end a wait.
// One thread waits; any thread may wake it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace korvan::platform {

class FolderWatch {
  public:
    enum class Wake { time, change, woken };

    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Starts watching `folder` (one folder per watch). False when it cannot be
    // watched; waits then still end by a wake or by time.
    bool watch(const std::string& folder);
    // Returns at the first change, wake or after `timeout_ms`. Changes and
    // wakes that came before the call end it at once; several count as one.
    Wake wait(std::uint32_t timeout_ms);
    void wake();

  private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

}  // namespace korvan::platform
