/*
 * Builds a one-page PDF as a string: a title, a subtitle, wrapped paragraphs and a rule. Text is
 * first turned into single bytes, then wrapped, then escaped, so line widths count characters and
 * not escapes. The page content comes first because its object states its length, and the object
 * offsets are gathered while writing for the table at the end.
 */
#include "tools/PdfWriter.h"

#include <cstdio>
#include <sstream>

namespace tools {

namespace {

// UTF-8 to the single bytes of WinAnsiEncoding, which matches Latin-1 for the letters Italian,
// English and German use.
std::string to_latin1(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = utf8[i];
        if (c < 0x80) {
            out += char(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            // Joins the low bits of both bytes: C3 A8 gives 0xC0 | 0x28 = 0xE8.
            unsigned code = ((c & 0x1Fu) << 6) | (unsigned(utf8[i + 1]) & 0x3Fu);
            out += code < 0x100 ? char(code) : '?';
            ++i;
        } else {
            out += '?';
            // Skips the remaining bytes, so a longer character becomes one question mark.
            while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80)
                ++i;
        }
    }
    return out;
}

std::string pdf_string(const std::string& latin1)
{
    std::string out = "(";
    for (unsigned char c : latin1) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x80) {
            char buf[8];
            // Three digits always, so a digit that follows is not read as part of the escape: 0xE8
            // becomes \350.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + ")";
}

std::vector<std::string> wrap(const std::string& text, std::size_t width)
{
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        // The 1 is the joining space. A word longer than the width gets a line of its own, uncut.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

}

std::string make_text_pdf(const PdfText& text)
{
    std::ostringstream content;
    content << "BT\n/F2 20 Tf\n56 770 Td\n" << pdf_string(to_latin1(text.title)) << " Tj\n";
    content << "/F1 12 Tf\n0 -24 Td\n" << pdf_string(to_latin1(text.subtitle)) << " Tj\n";
    content << "/F1 11 Tf\n15 TL\n0 -12 Td\n";
    for (auto& paragraph : text.paragraphs) {
        // Leaves an empty line before the paragraph, as the quote operator below also moves down
        // before it shows text.
        content << "T*\n";
        for (auto& line : wrap(to_latin1(paragraph), 88))
            content << pdf_string(line) << " '\n";
    }
    content << "ET\n";
    // A thin rule under the title.
    content << "0.55 0.17 0.12 RG 1.5 w 56 760 m 539 760 l S\n";
    std::string stream = content.str();

    // Position decides the object number, index 0 being object 1, so reordering breaks references
    // such as "6 0 R".
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream",
        "<< /Title " + pdf_string(to_latin1(text.title)) + " /Producer (make_demo_pictures) >>",
    };

    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    // Counts one more than the objects, for the free entry 0.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        char entry[24];
        // Entries must be exactly 20 bytes, which is why a space precedes the line break.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 7 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}
