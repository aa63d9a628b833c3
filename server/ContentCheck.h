// guida-server --check: reads a content folder as the app would and lists what would go wrong:
// documents that do not parse or lack the shapes the app reads, pictures, maps, PDFs and flags
// that a document names but DATA/ lacks, and paths that would leave the folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace guida {

// One line per problem, "FILE: JSON-PATH: problem", FILE relative to dir (JSON-PATH "$" for the
// whole document, "-" for a file that is not a document). Empty when the folder is good.
std::vector<std::string> check_content_folder(const std::filesystem::path& dir);

}
