#include "ui/record_kinds.h"

#include <string>

#include "ui/journal.h"

namespace korvan {

int list_image(RecordList list, std::int32_t kind) {
    switch (list) {
        case RecordList::pk7:
            switch (kind) {
                case kind_pk7_out_raw:
                    return image_out_raw;
                case kind_pk7_out_command:
                    return image_out_command;
                case kind_pk7_out_receipt:
                    return image_out_receipt;
                case kind_pk7_out_firmware:
                    return image_out_firmware;
                case kind_pk7_in_raw:
                    return image_in_raw;
                case kind_pk7_in_telemetry:
                    return image_in_telemetry;
                case kind_pk7_in_config:
                    return image_in_config;
                case kind_pk7_in_receipt:
                    return image_in_receipt;
                case kind_pk7_in_log:
                    return image_in_log;
                case kind_pk7_in_event:
                    return image_in_event;
                default:
                    return image_other;
            }
        case RecordList::json:
            return kind == kind_json_in ? image_in_raw : image_out_raw;
        case RecordList::pk7_errors:
        case RecordList::json_errors:
            return image_error;
    }
    return image_other;
}

namespace {

struct KindLook {
    std::string_view caption;
    int image;
};

KindLook look_of(std::int32_t kind) {
    switch (kind) {
        case kind_pk7_out_raw:
            return {"Передано из ядра в прибор: Исходные байты", image_out_raw};
        case kind_pk7_out_command:
            return {"Передано из ядра в прибор: Команды", image_out_command};
        case kind_pk7_out_receipt:
            return {"Передано из ядра в прибор: Квитанции", image_out_receipt};
        case kind_pk7_out_firmware:
            return {"Передано из ядра в прибор: Прошивка", image_out_firmware};
        case kind_pk7_in_raw:
            return {"Получено ядром из прибора: Исходные байты", image_in_raw};
        case kind_pk7_in_telemetry:
            return {"Получено ядром из прибора: Телеметрия", image_in_telemetry};
        case kind_pk7_in_config:
            return {"Получено ядром из прибора: Конфигурация", image_in_config};
        case kind_pk7_in_receipt:
            return {"Получено ядром из прибора: Квитанции", image_in_receipt};
        case kind_pk7_in_log:
            return {"Получено ядром из прибора: Логи", image_in_log};
        case kind_pk7_in_event:
            return {"Получено ядром из прибора: События", image_in_event};
        case kind_json_out:
            return {"Передано из ядра в Web-приложение: Исходные байты", image_out_raw};
        case kind_json_in:
            return {"Получено ядром из Web-приложения: Исходные байты", image_in_raw};
        case kind_pk7_error:
            return {"Ошибки обмена между ядром и прибором по протоколу ПК7", image_error};
        case kind_json_error:
            return {"Ошибки обмена между ядром и Web-приложением", image_error};
        default:
            return {"", image_other};
    }
}

}  // namespace

std::string_view viewer_caption(std::int32_t kind) {
    return look_of(kind).caption;
}

int viewer_image(std::int32_t kind) {
    return look_of(kind).image;
}

std::string viewer_title(std::string_view record_text, std::int32_t kind) {
    const std::size_t space = record_text.find(' ');
    std::string title(space == std::string_view::npos ? std::string_view{}
                                                      : record_text.substr(0, space + 1));
    title += viewer_caption(kind);
    return title;
}

bool shows_line_breaks_first(std::int32_t kind) {
    return kind == kind_pk7_in_telemetry || kind == kind_pk7_in_config || kind == kind_json_out ||
           kind == kind_json_in;
}

}  // namespace korvan
