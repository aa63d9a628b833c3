// A minimal PDF 1.4 writer for the demo's documents: one A4 page of text in Helvetica (title,
// subtitle, wrapped paragraphs), with a correct cross-reference table. make_demo_pictures uses it.
#pragma once

#include <string>
#include <vector>

namespace tools {

struct PdfText {
    std::string title;
    std::string subtitle;
    std::vector<std::string> paragraphs; // UTF-8; letters outside Latin-1 become '?'
};

// The bytes of the file.
std::string make_text_pdf(const PdfText&);

}
