/*
 * Builds HTTP/1.1 answers by appending to a caller's string: the status line, "Connection: close",
 * the type headers chosen by AnswerType, Content-Length and the blank line, then the body. Most
 * writers go through write_head and differ only in status, headers or whether the body follows.
 * The JSON envelopes go out as script answers. Nothing is cleared first, so a caller that wants a
 * fresh answer clears the string itself.
 */
#include "web/answers.h"

#include "platform/codepage.h"

namespace korvan {
namespace {

// Each header group ends in CRLF so write_head can append Content-Length right after it; the
// binary types carry an extra Content-Transfer-Encoding line.
std::string_view headers_of(AnswerType type) {
    switch (type) {
        case AnswerType::html:
            return "Content-Type: text/html; charset=UTF-8\r\n";
        case AnswerType::css:
            return "Content-Type: text/css; charset=UTF-8\r\n";
        case AnswerType::png:
            return "Content-Type: image/png\r\nContent-Transfer-Encoding: binary;\r\n";
        case AnswerType::ico:
            return "Content-Type: image/x-icon\r\nContent-Transfer-Encoding: binary;\r\n";
        case AnswerType::svg:
            return "Content-Type: image/svg+xml\r\nContent-Transfer-Encoding: binary;\r\n";
        case AnswerType::script:
            return "Access-Control-Allow-Origin: *\r\n"
                   "Content-Type: application/javascript; charset=utf-8\r\n";
        case AnswerType::config_download:
            return "Content-Type: text/plain; charset=UTF-8\r\n"
                   "Content-disposition: attachment; filename=config.ini\r\n"
                   "Content-transfer-encoding: text\r\n";
    }
    // Reached only for a value outside the enumerators; the answer then has no type headers at
    // all.
    return {};
}

// Content-Length comes from body_length and not from a body, so write_answer_head can announce
// bytes the caller sends later; a 10-byte body gives "Content-Length: 10" and then the blank line.
void write_head(std::string& answer, std::string_view headers, std::uint64_t body_length,
                std::string_view status = "200 OK") {
    answer += "HTTP/1.1 ";
    answer += status;
    answer += "\r\nConnection: close\r\n";
    answer += headers;
    answer += "Content-Length: ";
    answer += std::to_string(body_length);
    answer += "\r\n\r\n";
}

void write_with_headers(std::string& answer, std::string_view headers, std::string_view body) {
    write_head(answer, headers, body.size());
    answer += body;
}

}  // namespace

void write_answer(std::string& answer, AnswerType type, std::string_view body) {
    write_with_headers(answer, headers_of(type), body);
}

void write_answer_head(std::string& answer, AnswerType type, std::uint64_t body_length) {
    write_head(answer, headers_of(type), body_length);
}

void write_answer_with_status(std::string& answer, std::string_view status, AnswerType type,
                              std::string_view body) {
    write_head(answer, headers_of(type), body.size(), status);
    answer += body;
}

// The file name goes into the header line as it is; answer_download refuses names with control
// characters before it calls here.
void write_named_download(std::string& answer, std::string_view file_name, std::string_view body) {
    std::string headers =
        "Content-Type: text/plain; charset=UTF-8\r\n"
        "Content-disposition: attachment; filename=";
    headers += file_name;
    headers += "\r\nContent-transfer-encoding: text\r\n";
    write_with_headers(answer, headers, body);
}

void write_not_found(std::string& answer) {
    write_status_only(answer, "404 Not Found");
}

// No Content-Length is written; with "Connection: close" the client takes the end of the socket as
// the end of the answer.
void write_status_only(std::string& answer, std::string_view status) {
    answer += "HTTP/1.1 ";
    answer += status;
    answer += "\r\nConnection: close\r\n\r\n";
}

void write_ok(std::string& answer) {
    write_answer(answer, AnswerType::script, kOkEnvelope);
}

void write_error(std::string& answer) {
    write_answer(answer, AnswerType::script, kErrorEnvelope);
}

void write_continue(std::string& answer) {
    write_answer(answer, AnswerType::script, kContinueEnvelope);
}

std::string error_envelope(std::string_view description_cp1251) {
    std::string text = R"({"result":"error","description":")";
    text += platform::cp1251_to_utf8(description_cp1251);
    text += "\"}";
    return text;
}

std::string port_error_envelope() {
    // "Ошибка подключения к порту" in Windows-1251.
    return error_envelope(
        "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE5\xED\xE8\xFF \xEA "
        "\xEF\xEE\xF0\xF2\xF3");
}

}  // namespace korvan
