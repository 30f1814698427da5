// Where a stand-in device started by a program (korvan-devsim, Korvan's demo
// mode) takes its template and its cipher table from: the same devs/ and
// data/ folders Korvan itself reads. Called on the starting thread before the
// simulator runs.
#pragma once

#include <string>

#include "devsim/simulator.h"

namespace korvan::devsim {

// The type a device started without one takes, when its template is there.
inline constexpr const char* kDefaultType = "N2016";

// Fills options.template_text from workdir/devs/<TYPE>.ini (TYPE: the device's
// type upper-cased, else kDefaultType). False with `error` when a named type's
// template cannot be read; a missing default template keeps the built-in one.
bool load_template(const std::string& workdir, SimOptions& options, std::string& error);

// Fills options.device.cipher_table from workdir/data/cipher_table.txt. False
// with `error` when it cannot be read or parsed; a device without its table
// refuses every login.
bool load_cipher_table(const std::string& workdir, SimOptions& options, std::string& error);

}  // namespace korvan::devsim
