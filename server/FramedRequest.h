// Where one HTTP/1.1 request ends in the bytes a connection received, decided strictly, before
// httplib sees any of it: a request whose framing two readers could take differently (two
// Content-Lengths, a list, Content-Length beside Transfer-Encoding, a NUL or a bare CR in the
// head, a bad chunk) is refused, so no request can hide inside another. A complete request is
// handed on rewritten in one form only: the head as received less its framing fields, a chunked
// body decoded, and the body's length in one Content-Length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace guida {

struct FramedRequest {
    enum class Kind { Incomplete, Complete, Refused };

    Kind kind { Kind::Incomplete };
    // Complete: the bytes of the input the request took, and the request as httplib reads it.
    std::size_t consumed { 0 };
    std::string request;
    // The Range field, kept out of `request` so that only the handlers that serve files see it;
    // they find it under `range_field`.
    std::string range;
    // Refused: the status to answer before closing (400, 413, 431, 501) and why, for the log.
    int status { 0 };
    std::string reason;
    // Incomplete: the head is whole and the client waits for "100 Continue" before the body.
    bool expects_continue { false };
    // As far as the head could be read: for the log of a refusal.
    std::string method;
    std::string target;

    static constexpr std::string_view range_field = "Guida-Range";

    // Reads the request at the start of `in`. A head over `max_head` bytes is refused with 431,
    // a body over `max_body` bytes (declared or decoded) with 413.
    static FramedRequest from(std::string_view in, std::size_t max_head, std::size_t max_body);

    // The most bytes a request may take on the wire: beyond them it is refused whatever it is.
    static std::size_t wire_limit(std::size_t max_head, std::size_t max_body) { return max_head + 2 * max_body + 64 * 1024; }
};

}
