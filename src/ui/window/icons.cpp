#include "ui/window/icons.h"

#include <QString>
#include <array>

#include "ui/record_kinds.h"

// Resources of a static library are registered by hand: nothing else would
// pull their initialiser into the program.
static void register_window_resources() {
    Q_INIT_RESOURCE(window);
}

namespace korvan::window {
namespace {

void ensure_resources() {
    static const bool registered = (register_window_resources(), true);
    (void)registered;
}

}  // namespace

QIcon app_icon() {
    ensure_resources();
    return QIcon(QStringLiteral(":/icons/korvan.svg"));
}

QIcon list_icon(int image) {
    ensure_resources();
    static const std::array<const char*, image_count> names = {
        "out_raw",  "in_raw",      "in_telemetry", "in_config",    "in_receipt", "in_log",
        "in_event", "out_command", "out_receipt",  "out_firmware", "error",      "other"};
    if (image < 0 || image >= image_count) {
        image = image_other;
    }
    return QIcon(QStringLiteral(":/icons/icons/%1.svg").arg(QLatin1String(names[image])));
}

}  // namespace korvan::window
