/*
 * Reads a device's template and cipher table from a work folder into SimOptions. When a file that
 * is required cannot be used, the options stay unchanged and error is set.
 */
#include "devsim/workdir_files.h"

#include "config/config_model.h"
#include "config/product_data.h"
#include "core/files.h"

namespace korvan::devsim {

bool load_template(const std::string& workdir, SimOptions& options, std::string& error) {
    const bool named = !options.device.type.empty();
    const std::string type = named ? ascii_upper(options.device.type) : kDefaultType;
    const std::string path = workdir + "/devs/" + type + ".ini";
    std::string text;
    if (read_whole_file(path, text)) {
        options.template_text = text;
        return true;
    }
    if (named) {
        error = "cannot read template " + path;
        return false;
    }
    // With no type given, a missing default template is not an error, and template_text keeps what
    // it held before.
    return true;
}

bool load_cipher_table(const std::string& workdir, SimOptions& options, std::string& error) {
    const std::string path = workdir + "/data/cipher_table.txt";
    std::string text;
    if (!read_whole_file(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    SubstitutionTable table{};
    if (!parse_cipher_table(text, table, error)) {
        error = path + ": " + error;
        return false;
    }
    // The table is stored only after it parses; on failure options.device.cipher_table is left
    // untouched.
    options.device.cipher_table = table;
    return true;
}

}  // namespace korvan::devsim
