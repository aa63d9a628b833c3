/*
 * Finds where one HTTP request ends in the bytes received so far and rebuilds it in a plain form
 * with one framing. FramedRequest::from() checks the request line, then the headers, then the
 * body, which decode_chunked() unpacks when it is chunked. Each step ends in a refusal with a
 * status, in a wait for more bytes, or in the next step. Nothing is kept between calls, so the
 * caller passes the buffer from the start of the request each time.
 */
#include "server/FramedRequest.h"

#include "server/HttpCaching.h"

#include <algorithm>
#include <optional>

namespace guida {

namespace {

// OR-ing 0x20 folds upper case onto lower case. Taking an unsigned char keeps bytes above 0x7F
// from turning negative; none of them passes.
bool is_token_char(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

// The empty check is needed because all_of is true for an empty range.
bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_token_char((unsigned char)c); }); }

// Field values: visible characters, spaces and tabs, and bytes above 0x7F.
bool is_field_value(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return c == '\t' || (c >= 0x20 && c != 0x7F);
    });
}

// One line ending at LF (a CR before it belongs to the ending). nullopt when no LF has arrived.
struct Line {
    std::string_view text;
    std::size_t next; // where the following line starts
};

// "GET / HTTP/1.1\r\n" gives 14 characters of text and next = 16. Only one CR is taken off, so any
// other stays in the text for the caller to refuse. The text is a view into the input.
std::optional<Line> line_at(std::string_view in, std::size_t at)
{
    std::size_t lf = in.find('\n', at);
    if (lf == std::string_view::npos)
        return std::nullopt;
    std::string_view text = in.substr(at, lf - at);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return Line { text, lf + 1 };
}

// Keeps the method and target already in r, so a refusal can still be logged with them.
FramedRequest refused(FramedRequest r, int status, std::string reason)
{
    r.kind = FramedRequest::Kind::Refused;
    r.status = status;
    r.reason = std::move(reason);
    r.request.clear();
    return r;
}

std::optional<std::uint64_t> parse_hex(std::string_view s)
{
    // Sixteen hex digits fill exactly 64 bits, so the sum below can't overflow.
    if (s.empty() || s.size() > 16)
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        int d = (c >= '0' && c <= '9') ? c - '0' : ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') ? (c | 0x20) - 'a' + 10 : -1;
        if (d < 0)
            return std::nullopt;
        v = v * 16 + std::uint64_t(d);
    }
    return v;
}

// Incomplete means that more bytes may still make the body valid; from() answers Bad with 400 and
// TooLarge with 413.
enum class Chunks { Incomplete, Complete, Bad, TooLarge };

// Decodes the chunked body that starts at `at`; on Complete, `end` is where it ends.
Chunks decode_chunked(std::string_view in, std::size_t at, std::size_t max_head, std::size_t max_body, std::string& body,
    std::size_t& end, std::string& why)
{
    // One turn per chunk: size line, data, line ending. "4\r\nwiki\r\n0\r\n\r\n" reads size 4,
    // appends "wiki", moves at from 3 to 7 and past the ending to 9, then leaves the loop on the
    // zero size.
    for (;;) {
        auto size_line = line_at(in, at);
        // 1025 is the longest permitted text, 1024 characters, plus a CR whose LF has yet to come.
        if (!size_line)
            return in.size() - at > 1025 ? (why = "chunk size line too long", Chunks::Bad) : Chunks::Incomplete;
        std::string_view text = size_line->text;
        if (text.size() > 1024 || text.find('\r') != std::string_view::npos || !is_field_value(text))
            return why = "bad chunk size line", Chunks::Bad;
        std::size_t digits_end = 0;
        while (digits_end < text.size() && std::isxdigit(static_cast<unsigned char>(text[digits_end])))
            ++digits_end;
        // After the digits only blanks or a ';' extension may follow, and the extension is
        // ignored: "1A;x=y" is 26 bytes.
        std::string_view rest = trim_ows(text.substr(digits_end));
        if (!rest.empty() && rest.front() != ';')
            return why = "bad chunk size", Chunks::Bad;
        std::string_view digits = text.substr(0, digits_end);
        // Leading zeros go first so that parse_hex()'s limit counts significant digits only. The
        // last digit stays, so "000" still reads as zero.
        while (digits.size() > 1 && digits.front() == '0')
            digits.remove_prefix(1);
        auto size = parse_hex(digits);
        if (!size)
            return why = "bad chunk size", Chunks::Bad;
        at = size_line->next;
        if (*size == 0)
            break;
        // Testing the size alone first keeps the addition from wrapping on a huge value. Both
        // tests come before the wait for data, so an oversized chunk is refused on its size line.
        if (*size > max_body || body.size() + *size > max_body)
            return why = "chunked body over " + std::to_string(max_body) + " bytes", Chunks::TooLarge;
        if (in.size() - at < *size)
            return Chunks::Incomplete;
        body.append(in.substr(at, *size));
        at += *size;
        auto ending = line_at(in, at);
        // A lone byte may be the CR of a CRLF still arriving; two bytes without an LF can't be a
        // line ending.
        if (!ending)
            return in.size() - at >= 2 ? (why = "chunk data longer than its size", Chunks::Bad) : Chunks::Incomplete;
        if (!ending->text.empty())
            return why = "chunk data longer than its size", Chunks::Bad;
        at = ending->next;
    }
    // Trailer fields: read past, kept by no one.
    std::size_t trailer_start = at;
    // The trailer has its own allowance of max_head bytes, counted from its first line. Its fields
    // are checked for form although they are dropped.
    for (;;) {
        auto line = line_at(in, at);
        if (!line)
            return in.size() - trailer_start > max_head ? (why = "trailer too long", Chunks::Bad) : Chunks::Incomplete;
        if (line->next - trailer_start > max_head)
            return why = "trailer too long", Chunks::Bad;
        at = line->next;
        if (line->text.empty())
            break;
        std::size_t colon = line->text.find(':');
        if (colon == std::string_view::npos || !is_token(line->text.substr(0, colon)) || !is_field_value(line->text.substr(colon + 1)))
            return why = "bad trailer field", Chunks::Bad;
    }
    // Set only here, so the caller may read it on Complete alone.
    end = at;
    return Chunks::Complete;
}

}

// Returns r with its initial kind while bytes are missing, Refused with a status and reason, or
// Complete with the rebuilt request. Size limits are tested on unfinished input too, so a sender
// can't make the buffer grow without end by withholding a line ending.
FramedRequest FramedRequest::from(std::string_view in, std::size_t max_head, std::size_t max_body)
{
    FramedRequest r;
    std::size_t at = 0;
    // Empty lines before a request (left by a client after a body) are passed over.
    while (at < max_head) {
        // A lone CR may be half of a CRLF, so it waits for the next byte. Every step passes bytes
        // that were just matched, so at never runs beyond the input.
        if (in.substr(at).starts_with("\n"))
            at += 1;
        else if (in.substr(at).starts_with("\r\n"))
            at += 2;
        else if (in.substr(at) == "\r")
            return r;
        else
            break;
    }
    // The head limit counts from here, leaving out the skipped empty lines.
    std::size_t head_start = at;

    auto request_line = line_at(in, at);
    if (!request_line)
        return in.size() - head_start > max_head ? refused(r, 431, "request line too long") : r;
    if (request_line->next - head_start > max_head)
        return refused(r, 431, "request line too long");
    {
        std::string_view text = request_line->text;
        std::size_t sp1 = text.find(' ');
        std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : text.find(' ', sp1 + 1);
        // Filled in before the checks so that a refused line can still be logged: cut to 32 and
        // 200 characters, with bytes outside visible ASCII turned into '?'. The checks below use
        // the uncut text.
        r.method = std::string(text.substr(0, std::min<std::size_t>(sp1, 32)));
        if (sp2 != std::string_view::npos)
            r.target = std::string(text.substr(sp1 + 1, std::min<std::size_t>(sp2 - sp1 - 1, 200)));
        for (std::string* logged : { &r.method, &r.target })
            for (char& c : *logged)
                if (c < 0x21 || c > 0x7E)
                    c = '?';
        if (sp2 == std::string_view::npos || !is_token(text.substr(0, sp1)))
            return refused(r, 400, "bad request line");
        std::string_view target = text.substr(sp1 + 1, sp2 - sp1 - 1);
        // Everything after the second space, so an extra space fails the exact version comparison.
        std::string_view version = text.substr(sp2 + 1);
        if (target.empty() || !std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7F; }))
            return refused(r, 400, "bad request target");
        if (version != "HTTP/1.1" && version != "HTTP/1.0")
            return refused(r, 400, "bad protocol version");
    }

    // The head is rebuilt line by line with CRLF endings, even where the client sent a bare LF.
    // Framing fields and Range are held back and written at the end.
    std::string head;
    head.append(request_line->text).append("\r\n");
    // Optional, so that an empty Content-Length value is refused later and not mistaken for an
    // absent field.
    std::optional<std::string_view> content_length;
    std::string transfer_coding;
    bool has_transfer_encoding = false;
    at = request_line->next;
    for (;;) {
        auto line = line_at(in, at);
        if (!line)
            return in.size() - head_start > max_head ? refused(r, 431, "head too long") : r;
        if (line->next - head_start > max_head)
            return refused(r, 431, "head too long");
        at = line->next;
        std::string_view text = line->text;
        if (text.empty())
            break;
        if (text.find('\r') != std::string_view::npos)
            return refused(r, 400, "bare CR in the head");
        if (text.front() == ' ' || text.front() == '\t')
            return refused(r, 400, "folded header line");
        std::size_t colon = text.find(':');
        if (colon == std::string_view::npos || !is_token(text.substr(0, colon)))
            return refused(r, 400, "bad header line");
        std::string_view name = text.substr(0, colon);
        std::string_view value = trim_ows(text.substr(colon + 1));
        if (!is_field_value(value))
            return refused(r, 400, "control character in header " + std::string(name));
        if (iequals_ascii(name, "Content-Length")) {
            if (content_length)
                return refused(r, 400, "more than one Content-Length");
            content_length = value;
            continue;
        }
        if (iequals_ascii(name, "Transfer-Encoding")) {
            // Repeated fields are joined into one list, so codings spread over several lines are
            // judged together.
            if (has_transfer_encoding)
                transfer_coding += ',';
            transfer_coding.append(value);
            has_transfer_encoding = true;
            continue;
        }
        if (iequals_ascii(name, "Range")) {
            // Two fields make a list, which no one serves as a single range.
            r.range.append(r.range.empty() ? "" : ", ").append(value);
            continue;
        }
        // Answered by the loop; a name that only the loop may set.
        if (iequals_ascii(name, "Expect")) {
            r.expects_continue = iequals_ascii(value, "100-continue");
            continue;
        }
        if (iequals_ascii(name, range_field))
            continue;
        head.append(text).append("\r\n");
    }
    std::size_t head_end = at;

    std::string body;
    std::size_t end = head_end;
    if (has_transfer_encoding) {
        // The two fields could give different ends for the body, and the next request would then
        // start at the wrong byte.
        if (content_length)
            return refused(r, 400, "both Content-Length and Transfer-Encoding");
        if (request_line->text.ends_with("HTTP/1.0"))
            return refused(r, 400, "Transfer-Encoding in an HTTP/1.0 request");
        int chunked = 0;
        std::string_view list = transfer_coding;
        // Empty list elements are skipped. "gzip, chunked" is refused with 501; "chunked, chunked"
        // counts two and an empty value none, both refused with 400.
        while (!list.empty()) {
            std::size_t comma = list.find(',');
            std::string_view coding = trim_ows(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            if (coding.empty())
                continue;
            if (!iequals_ascii(coding, "chunked"))
                return refused(r, 501, "unknown transfer coding " + std::string(coding.substr(0, 40)));
            ++chunked;
        }
        if (chunked != 1)
            return refused(r, 400, "chunked must be the one transfer coding");
        std::string why;
        switch (decode_chunked(in, head_end, max_head, max_body, body, end, why)) {
        case Chunks::Incomplete:
            // max_body counts decoded bytes only, while "1\r\nx\r\n" spends six bytes on one. This
            // bounds what the encoded form may take up.
            return in.size() > wire_limit(max_head, max_body) ? refused(r, 413, "chunked body too long on the wire") : r;
        case Chunks::Bad:
            return refused(r, 400, why);
        case Chunks::TooLarge:
            return refused(r, 413, why);
        case Chunks::Complete:
            // The same bound for a body that arrived whole, so the outcome doesn't depend on how
            // the bytes were split.
            if (end > wire_limit(max_head, max_body))
                return refused(r, 413, "chunked body too long on the wire");
            break;
        }
    } else if (content_length) {
        std::string_view v = *content_length;
        // Digits only, which rules out signs and lists such as "5, 5". Fifteen of them fit in 64
        // bits, so stoull can't throw.
        if (v.empty() || v.size() > 15 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return refused(r, 400, "bad Content-Length");
        std::uint64_t length = std::stoull(std::string(v));
        // Refused on the declared length, before waiting for the body.
        if (length > max_body)
            return refused(r, 413, "body over " + std::to_string(max_body) + " bytes");
        if (in.size() - head_end < length)
            return r;
        body.assign(in.substr(head_end, length));
        end = head_end + length;
    }
    // The body is already here, so there is nothing left to tell the client to continue with.
    r.expects_continue = false;

    // The range travels under range_field, so the rebuilt head carries no Range header.
    if (!r.range.empty())
        head.append(range_field).append(": ").append(r.range).append("\r\n");
    // States the decoded size: a chunked body of 26 bytes goes on as "Content-Length: 26". A
    // request that declared no body gets no such field.
    if (content_length || has_transfer_encoding)
        head.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    head.append("\r\n");
    r.kind = Kind::Complete;
    // Counts from the start of the input, skipped empty lines included; bytes after it belong to
    // the next request.
    r.consumed = end;
    r.request = std::move(head);
    r.request.append(body);
    return r;
}

}
