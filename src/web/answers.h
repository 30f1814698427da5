// Answer writers: each appends one complete HTTP answer (status line, headers,
// blank line, body) to the connection's answer text. Byte-exact: the web
// application and its tests depend on every header line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan {

enum class AnswerType { html, css, png, ico, svg, script, config_download };

constexpr std::string_view kOkEnvelope = R"({"result":"ok","description":""})";
constexpr std::string_view kErrorEnvelope = R"({"result":"error","description":""})";
constexpr std::string_view kContinueEnvelope = R"({"result":"continue","description":""})";

void write_answer(std::string& answer, AnswerType type, std::string_view body);

// The status line and headers of write_answer for a body of `body_length`
// bytes that the caller sends after them.
void write_answer_head(std::string& answer, AnswerType type, std::uint64_t body_length);

// write_answer with another status line than "200 OK" ("404 Not Found").
void write_answer_with_status(std::string& answer, std::string_view status, AnswerType type,
                              std::string_view body);

// A text download saved by the browser under `file_name`.
void write_named_download(std::string& answer, std::string_view file_name, std::string_view body);

// Status line and "Connection: close" only: no body, no length.
void write_not_found(std::string& answer);

// A refusal of the request itself ("413 Payload Too Large"): status line and
// "Connection: close" only.
void write_status_only(std::string& answer, std::string_view status);

void write_ok(std::string& answer);
void write_error(std::string& answer);
void write_continue(std::string& answer);

// The error envelope with a Windows-1251 description, converted to UTF-8 and
// inserted as it is (the web application expects it unescaped).
std::string error_envelope(std::string_view description_cp1251);

// The error envelope with the port-connection description.
std::string port_error_envelope();

}  // namespace korvan
