// What a program does first in main(): take its arguments as UTF-8 text, and
// let the console show the UTF-8 text it prints. Windows hands main() its
// arguments in the ANSI code page, where a folder named outside it has already
// lost its letters; the wide command line still has them. Main thread, once.
#pragma once

#include <string>
#include <vector>

namespace korvan::platform {

// The arguments, argv[0] first, as UTF-8 (on Linux: argv as it is), in the
// shape main() received them.
class Utf8Arguments {
  public:
    Utf8Arguments(int argc, const char* const* argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int argc() const { return static_cast<int>(texts_.size()); }
    const char* const* argv() const { return pointers_.data(); }

  private:
    void point_at_texts() {
        for (const std::string& text : texts_) {
            pointers_.push_back(text.c_str());
        }
        pointers_.push_back(nullptr);
    }

    std::vector<std::string> texts_;
    std::vector<const char*> pointers_;  // into texts_, then a null pointer
};

// On Windows, a console window (if any) shows what the program prints as
// UTF-8 until the program ends; nothing elsewhere.
void use_utf8_console();

}  // namespace korvan::platform
