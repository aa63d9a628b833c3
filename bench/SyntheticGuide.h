// Writes a synthetic municipality into a content folder: N cards in M lists (and some lone
// cards), K languages, galleries of G pictures, every icon a real PNG. For benchmarks.
#pragma once

#include <filesystem>
#include <string>

namespace guida::bench {

struct SyntheticGuide {
    int cards { 2000 };
    int lists { 100 };
    int languages { 3 };
    int gallery_pictures { 0 };
    int icon_size { 64 };
};

// Writes the six documents DIR/<idcomune>/*.json (the structure made here, the other five, the
// flags and the home gallery from the demo) and DIR/DATA/... ; returns the structure's size.
std::size_t write_synthetic_guide(const std::filesystem::path& dir, const SyntheticGuide&, const std::string& idcomune = "2");
// Copies the demo's other five documents of municipality 2, the interface texts of variant 1,
// the flags and the home gallery from `demo` (content/demo) into DIR, beside a synthetic
// structure document. write_synthetic_guide does it for its own folder.
void copy_demo_companions(const std::filesystem::path& demo, const std::filesystem::path& dir);

}
